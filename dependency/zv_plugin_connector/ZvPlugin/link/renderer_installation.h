// What the renderer's installation tells the plug-in, which only reads it: the uninstall entry in
// the registry (whose value "DisplayIcon" names a file inside the installation folder), the
// folder's "config.ini" with the installed version, and the three program files that make an
// installation complete.
//
//   <folder>/ru_zadireru.exe                           the launcher
//   <folder>/zv_view.exe                               the viewer
//   <folder>/ve_zudeduz/Binaries/Win64/ve_zudeduz.exe  the engine
//   <folder>/config.ini                                [Version] InstallerVersion=2.4.1
//
// Every call reads afresh. Main thread, like the link.
#pragma once

#include <string>
#include <string_view>

#include "os/path_separator.h"

namespace Zv {

// The launcher inside `folder`; empty for an empty folder.
std::u16string launcherPath(std::u16string_view folder);

// True when the launcher, the viewer and the engine all exist in `folder`. An empty folder is
// never complete (it would name files at the root of the file system).
bool isCompleteInstallation(std::u16string_view folder);

// The first of those three files that is missing from `folder` (not empty); empty when none is.
std::u16string missingInstallationFile(std::u16string_view folder);

// The installation folder named by a "DisplayIcon" value: the text before its last separator, or
// the whole text when it has none. "C:\Programs\Render\ru_zadireru.exe" gives "C:\Programs\Render"
// with '\\'.
std::u16string displayIconFolder(std::u16string_view displayIcon, char16_t separator = zv::os::pathSeparator);

// The installation folder from the uninstall entry under `hive` (currentUserHive or
// localMachineHive of os/registry.h); empty when not found. A missing key is silent; a key
// without a readable text value "DisplayIcon" is reported on the console's error stream.
std::u16string readDisplayIconFolder(std::string_view hive);

// The installation folder registered for the current user, else for the machine; empty when
// neither names one.
std::u16string findRendererFolder();

// The "InstallerVersion" of the registered installation's config.ini; empty when there is no
// registered folder, no file or no such key.
std::u16string readInstallerVersion();

// True when the installed version (reported on the console) is numerically above "1.7.1"; an
// empty version is not supported.
bool isInstalledVersionSupported();

// Why no renderer can be started, for the log; each text names what was looked at.
// Where `findRendererFolder` looked: "no text value DisplayIcon under HKEY_CURRENT_USER\...\Zo
// Rudeda or HKEY_LOCAL_MACHINE\...\Zo Rudeda in the registry file /home/a/.config/zvbridge/
// registry.json, which does not exist".
std::string unregisteredRendererText();
// Why the installed version is not supported: "the version 1.7.1 in /opt/zo/config.ini is not
// above 1.7.1", "/opt/zo/config.ini has no InstallerVersion in its section [Version]".
std::string unsupportedVersionText();

}  // namespace Zv
