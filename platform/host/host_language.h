// The host's interface language: the language its menus and dialogs are shown in, as a language
// tag ("en-US", "de-DE", "ja-JP").
//
// The host stand-in takes it from the environment variable ZV_HOST_LANGUAGE, read at each call;
// without it, or when it is no language tag (letters, digits and "-" only, at most 35
// characters, beginning with a letter), the language is "en-US". The string table does not
// follow it: the plug-in's texts stay those of res/strings.json.
//
// Thread rules: any thread.
#pragma once

#include "host_string.h"

namespace cinema {

inline constexpr char defaultInterfaceLanguage[] = "en-US";

// The language tag of the host's interface.
String GetInterfaceLanguage();

}  // namespace cinema
