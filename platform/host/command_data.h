// The base of a plug-in's menu command, as the host calls it.
//
// A plug-in derives from it and hands an object to RegisterCommandPlugin; from then on the host
// owns the object and frees it when the module is unloaded. The host calls the hooks on its main
// thread.
#pragma once

namespace cinema {

class BaseDocument;
class GeDialog;

class CommandData {
 public:
  virtual ~CommandData() = default;

  // The user picked the command; `doc` is the active document. True when it ran.
  virtual bool Execute(BaseDocument* doc, GeDialog* parentManager) {
    (void)doc;
    (void)parentManager;
    return false;
  }

  // The host restores a saved layout that holds the command's dialog. True when it did.
  virtual bool RestoreLayout(void* secret) {
    (void)secret;
    return false;
  }
};

}  // namespace cinema
