/*
 * Splits text greedily in one pass: each code point's script set narrows the current run's
 * intersection, and an empty intersection starts a new run.
 */
#include "script_runs.h"

#include "character_classes.h"

#include <bitset>

namespace {

using ScriptSet = std::bitset<256>;

ScriptSet augmentedScripts(char32_t point)
{
    const unsigned short set = rangeHolding(scriptSetRanges, scriptSetRangeCount, point).scriptSet;
    ScriptSet scripts;
    // The next set's start ends this one, so the table needs an entry past the last set.
    for (unsigned k = scriptSetStarts[set]; k < scriptSetStarts[set + 1]; ++k) {
        scripts.set(scriptSetMembers[k]);
    }
    // Set 0 stands for every script, so it never narrows a run.
    return set == 0 ? ScriptSet().set() : scripts;
}

// The first script of the set: Scripts.txt's come before the augmented ones.
std::string nameOf(const ScriptSet& scripts)
{
    for (std::size_t k = 0; k < scriptCount; ++k) {
        if (scripts.test(k)) {
            return scriptNames[k];
        }
    }
    return "Common";
}

} // namespace

std::vector<ScriptRun> scriptRuns(std::u32string_view text)
{
    std::vector<ScriptRun> runs;
    ScriptSet resolved;
    for (const char32_t point : text) {
        const ScriptSet scripts = augmentedScripts(point);
        // For "a1б", the digit keeps Latin, then Cyrillic leaves nothing: runs of 2 and 1.
        if (runs.empty() || (resolved & scripts).none()) {
            if (!runs.empty()) {
                // Named only now, as each character could still narrow the set.
                runs.back().script = nameOf(resolved);
            }
            runs.push_back({std::string(), 0});
            resolved = scripts;
        } else {
            resolved &= scripts;
        }
        ++runs.back().characters;
    }
    // No later character closes the last run.
    if (!runs.empty()) {
        runs.back().script = nameOf(resolved);
    }
    return runs;
}
