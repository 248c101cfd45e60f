#include "host_tags.h"

#include "host_material.h"

namespace cinema {

PhongTag::PhongTag(double angle) : HostTag(tagPhong) { setParameter(phongAngle, GeData(angle)); }

HostMaterial* TextureTag::material() const {
  return dynamic_cast<HostMaterial*>(parameter(textureMaterialLink).GetLink().target);
}

void TextureTag::setMaterial(HostMaterial* material) {
  // A null material leaves a record that points nowhere, as the host's cleared link field does.
  setParameter(textureMaterialLink, GeData(LinkValue{material}));
}

void TextureTag::setPlacement(double offsetU, double offsetV, double tilesU, double tilesV) {
  setContainerValue(textureOffsetU, GeData(offsetU));
  setContainerValue(textureOffsetV, GeData(offsetV));
  setContainerValue(textureTilesU, GeData(tilesU));
  setContainerValue(textureTilesV, GeData(tilesV));
}

}  // namespace cinema
