#pragma once

// The scripts of a text as UTS #39 resolves them: each character's
// Script_Extensions, augmented (Han is also Japanese, Korean and Han with
// Bopomofo; Common and Inherited are every script), intersected.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ScriptRun {
    std::string script;     // its name in Unicode's words, as "Cyrillic"
    std::size_t characters; // code points
};

// The text in runs whose resolved script set is not empty, each as long as
// it can be; one run for a single-script text, none for the empty text.
// Several runs: the text mixes scripts.
std::vector<ScriptRun> scriptRuns(std::u32string_view text);
