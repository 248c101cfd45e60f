// The camera animation: the movement of the selected cameras, recorded by playing the document
// frame by frame over its time range and sent to the renderer in one message (18).
//
// Each selected camera (types 5103 and 1057516) becomes the connector's camera-animation entity
// "C4D/AnimCamera/<name>", with one key frame at every frame between the camera's first and last
// key (keys of its own tracks and of its tags' tracks). A key frame's time is in seconds from the
// first key; it holds "Position" (centimetres) and "Rotation" (pitch, -heading, bank in radians),
// each as three groups, and "FOV" (degrees) as one group. A group is five doubles: the value, then
// 1.0 four times.
//
// Thread: the host's main thread. The document's current time moves while the frames play and
// is restored before the send.
#pragma once

#include <cstdint>

namespace Zv {

struct SyncSession;

// Records and sends the selected cameras' animation; the number of cameras recorded. Returns 0
// without touching the document or the connector when the frame rate is 0 or less, when nothing
// is selected, or when a selected camera has no key (then after the message box of resource
// string 10006). Selected objects without a camera among them still play the range and send an
// empty message. Duplicate camera names get 8 characters of a new UUID text appended until they
// are unique. Precondition: a session is open on a document.
int32_t syncCameraAnimation(SyncSession& session);

}  // namespace Zv
