/*
 * Puts text into Unicode's composed form, NFC, and answers the questions that tell where this form
 * would change a text. toNfc takes every character fully apart, sorts the marks and then joins
 * what can be joined, all in one string. Both directions use the same decomposition table, except
 * for Hangul, which is computed. The sorted lists for composing are built at first use and kept
 * for the life of the process.
 */
#include "normalization.h"

#include "character_classes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Hangul syllables decompose and compose by arithmetic, not by table.
constexpr char32_t syllableBase = 0xAC00;
constexpr char32_t leadingBase = 0x1100;
constexpr char32_t vowelBase = 0x1161;
// One before the first trailing consonant, so that offset 0 can mean a syllable without one;
// trailingCount includes that case.
constexpr char32_t trailingBase = 0x11A7;
constexpr char32_t leadingCount = 19;
constexpr char32_t vowelCount = 21;
constexpr char32_t trailingCount = 28;
constexpr char32_t syllableCount = leadingCount * vowelCount * trailingCount;

bool isSyllable(char32_t point)
{
    return point >= syllableBase && point < syllableBase + syllableCount;
}

// The binary search needs the table sorted by point. Hangul syllables are handled before it by the
// callers that take them apart or ask whether they decompose.
const Decomposition* decompositionOf(char32_t point)
{
    const Decomposition* const end = decompositions + decompositionCount;
    const Decomposition* found =
        std::lower_bound(decompositions, end, point, [](const Decomposition& d, char32_t p) { return d.point < p; });
    return found != end && found->point == point ? found : nullptr;
}

// The pairs NFC composes, by first and second.
const std::vector<const Decomposition*>& compositions()
{
    static const std::vector<const Decomposition*> pairs = [] {
        std::vector<const Decomposition*> composing;
        for (std::size_t i = 0; i < decompositionCount; ++i) {
            // Entries that only decompose are left out, so composite() cannot bring them back.
            if (decompositions[i].composes) {
                composing.push_back(&decompositions[i]);
            }
        }
        std::sort(composing.begin(), composing.end(), [](const Decomposition* a, const Decomposition* b) {
            return std::make_pair(a->first, a->second) < std::make_pair(b->first, b->second);
        });
        return composing;
    }();
    return pairs;
}

// Code points that NFC may compose with the character before them (NFC_QC=Maybe).
bool composesWithWhatPrecedes(char32_t point)
{
    static const std::vector<char32_t> seconds = [] {
        std::vector<char32_t> points;
        for (const Decomposition* d : compositions()) {
            points.push_back(d->second);
        }
        std::sort(points.begin(), points.end());
        return points;
    }();
    // The comparison with trailingBase is strict because offset 0 is no consonant.
    const bool jamo = (point >= vowelBase && point < vowelBase + vowelCount) ||
                      (point > trailingBase && point < trailingBase + trailingCount);
    return jamo || std::binary_search(seconds.begin(), seconds.end(), point);
}

void decompose(char32_t point, std::u32string& out)
{
    if (isSyllable(point)) {
        // For U+D55C the index is 10588: 10588 / 588 = 18 gives U+1112, the remainder 4 / 28 = 0
        // gives U+1161, and 4 % 28 = 4 gives U+11AB.
        const char32_t index = point - syllableBase;
        out += leadingBase + index / (vowelCount * trailingCount);
        out += vowelBase + index % (vowelCount * trailingCount) / trailingCount;
        if (index % trailingCount != 0) {
            out += trailingBase + index % trailingCount;
        }
        return;
    }
    const Decomposition* const d = decompositionOf(point);
    if (d == nullptr) {
        out += point;
        return;
    }
    // Either part may decompose further, hence the recursion. A second of 0 marks a character that
    // maps to a single other one.
    decompose(d->first, out);
    if (d->second != 0) {
        decompose(d->second, out);
    }
}

// The primary composite of the two, or 0.
char32_t composite(char32_t first, char32_t second)
{
    // Reverses the arithmetic in two steps: U+1112 and U+1161 make U+D558, and the branch below
    // adds 4 for U+11AB, giving U+D55C. That branch requires a syllable that has no trailing
    // consonant yet.
    if (first >= leadingBase && first < leadingBase + leadingCount && second >= vowelBase &&
        second < vowelBase + vowelCount) {
        return syllableBase + ((first - leadingBase) * vowelCount + (second - vowelBase)) * trailingCount;
    }
    if (isSyllable(first) && (first - syllableBase) % trailingCount == 0 && second > trailingBase &&
        second < trailingBase + trailingCount) {
        return first + (second - trailingBase);
    }
    const std::vector<const Decomposition*>& pairs = compositions();
    const auto found = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(first, second),
                                        [](const Decomposition* d, const std::pair<char32_t, char32_t>& p) {
                                            return std::make_pair(d->first, d->second) < p;
                                        });
    return found != pairs.end() && (*found)->first == first && (*found)->second == second ? (*found)->point : 0;
}

} // namespace

unsigned combiningClass(char32_t point)
{
    return rangeHolding(combiningClassRanges, combiningClassRangeCount, point).combiningClass;
}

// True when the character neither reorders with nor joins what stands before it, and NFC does not
// replace it when it stands alone. The last line turns away characters that come apart and are not
// put together again.
bool startsNormalizationSegment(char32_t point)
{
    if (combiningClass(point) != 0 || composesWithWhatPrecedes(point)) {
        return false;
    }
    const Decomposition* const d = decompositionOf(point);
    return d == nullptr || d->composes;
}

bool decomposes(char32_t point)
{
    return isSyllable(point) || decompositionOf(point) != nullptr;
}

std::u32string toNfc(std::u32string_view text)
{
    std::u32string decomposed;
    for (const char32_t point : text) {
        decompose(point, decomposed);
    }
    // Canonical order: each run of marks sorted by class, stably.
    for (std::size_t i = 1; i < decomposed.size(); ++i) {
        // An insertion sort that moves a mark back past higher classes only: 230, 220 becomes 220,
        // 230. Equal classes keep their order, which carries meaning, and a starter has class 0
        // and so stops the move.
        const unsigned mark = combiningClass(decomposed[i]);
        for (std::size_t k = i; mark != 0 && k > 0 && combiningClass(decomposed[k - 1]) > mark; --k) {
            std::swap(decomposed[k - 1], decomposed[k]);
        }
    }
    if (decomposed.empty()) {
        return decomposed;
    }
    // Each character joins the last starter unless a character between them
    // is a starter or has a class as high as its own.
    std::size_t starter = 0;
    // A text may begin with a mark; nothing is joined until a starter has been seen.
    bool haveStarter = combiningClass(decomposed[0]) == 0;
    unsigned lastClass = 0;
    std::size_t kept = 1;
    for (std::size_t i = 1; i < decomposed.size(); ++i) {
        const char32_t point = decomposed[i];
        const unsigned pointClass = combiningClass(point);
        const char32_t joined = haveStarter ? composite(decomposed[starter], point) : 0;
        // lastClass is 0 when the starter is the last character kept, so a vowel can join its
        // leading consonant directly. A joined character leaves lastClass alone, since it no
        // longer stands in between.
        if (joined != 0 && (lastClass < pointClass || lastClass == 0)) {
            decomposed[starter] = joined;
            continue;
        }
        if (pointClass == 0) {
            starter = kept;
            haveStarter = true;
        }
        lastClass = pointClass;
        // kept never runs ahead of i, so writing into the same string does not overwrite a
        // character still to be read.
        decomposed[kept++] = point;
    }
    decomposed.resize(kept);
    return decomposed;
}
