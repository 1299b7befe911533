/*
 * Turns a finished Inspection into the text report, the JSON report and the exit code. Both
 * reports take their words for decisions, reasons, versions and failures from the same helpers, so
 * they tell the same story. compareBuilds holds the DLL's answer against the tool's own, firstLine
 * puts the outcome into a sentence, and failedBecause looks for the key behind an exception. The
 * scan is empty when the DLL did not run, so it must be tested before it is read or the two
 * answers are compared.
 */
#include "inspect_report.h"

#include "inspect_text.h"

#include "home/service_prefixes.h"
#include "native/native_exception.h"
#include "platform/registry_types.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace {

// These words are the "kind" values of the JSON report, so changing one changes what its readers
// have to match. The last return serves a value outside the cases.
std::string resultKind(const JavaResult& java)
{
    switch (java.kind) {
    case JavaResult::Kind::array:
        return "array";
    case JavaResult::Kind::exception:
        return "exception";
    case JavaResult::Kind::vmError:
        return "vmError";
    case JavaResult::Kind::nullWithoutException:
        return "nullWithoutException";
    case JavaResult::Kind::notLoaded:
        return "notLoaded";
    case JavaResult::Kind::noExport:
        return "noExport";
    }
    return "unknown";
}

// Meant for short patterns with numbers: the result is cut at 255 bytes, so text of unknown length
// is joined on by the callers instead. The arguments are not checked against the pattern, which is
// why callers cast fixed-width integers to the type that %u or %d expects.
template <typename... Args> std::string formatted(const char* pattern, Args... args)
{
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, args...);
    // snprintf returns the length the whole text would have had, not what it stored. For a text of
    // 300 the smaller of 300 and 255 is taken, which keeps the copy inside the buffer; a negative
    // result, an encoding error, gives an empty string.
    return length > 0 ? std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1))
                      : std::string();
}

// The line without the spaces that padding left at its end.
std::string trimmed(const std::string& line)
{
    // For a line of nothing but spaces, find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // the result is empty.
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// A JNI class name as a Java developer reads it: velmor.drevis.xub.xubl.XublNativeException.
std::string dotted(std::string className)
{
    std::replace(className.begin(), className.end(), '/', '.');
    return className;
}

// A key's name, or, for one that could not even be listed, its place.
std::string shownName(const SubkeyFinding& f)
{
    // The escapes are the UTF-8 bytes of ⟨ and ⟩, so index 7 shows as ⟨subkey 7⟩. A real key's
    // name cannot print the same, because printable text shows an opening bracket by its number.
    return f.nameKnown ? printableName(f.name) : "\xE2\x9F\xA8subkey " + std::to_string(f.index) + "\xE2\x9F\xA9";
}

// The commit a build of ours records after "+" in its version; empty when none.
std::string commitOf(const std::string& version)
{
    const std::size_t plus = version.find('+');
    // "1.0.0+3737fe9" gives "3737fe9". A version that ends in "+" gives an empty string too, since
    // substr may start at the very end.
    return plus == std::string::npos ? std::string() : version.substr(plus + 1);
}

// "version 1.0.0+3737fe9", "version 1.0.0, no commit recorded" or "no version resource".
std::string shownVersion(const std::string& version)
{
    if (version.empty()) {
        return "no version resource";
    }
    return "version " + (commitOf(version).empty() ? version + ", no commit recorded" : version);
}

// The DLL as the second line names it.
std::string shownDll(const Inspection& inspection)
{
    const std::string path = printable(text16(inspection.dllPath));
    // Tested before the version, or a missing file would be described as one without a version
    // resource.
    if (!inspection.reading.java.fileFound) {
        return path + ", which does not exist";
    }
    return path + ", " + shownVersion(inspection.reading.java.version);
}

// The decision's word: the library's, or the tool's own where it says more.
std::string decisionWord(const SubkeyFinding& f)
{
    // The tool splits two of the library's decisions further: prefixCase is a kind of notMatched,
    // and noBin a kind of collected. With no such detail the library's own word stands.
    switch (f.detail) {
    case FindingDetail::prefixCase:
        return "prefixCase";
    case FindingDetail::noBin:
        return "noBin";
    case FindingDetail::none:
        break;
    }
    return subkeyDecisionName(f.decision);
}

// Takes the message recorded with the finding, while systemError below looks one up for a status
// that came without a text.
std::string errorText(std::int32_t status, const std::string& statusText)
{
    return "error " + std::to_string(status) + ": " + statusText;
}

// Where the program's path ends, as Windows starts it: at the closing quote,
// or after the first ".exe" that a space or the end follows; else the end.
std::size_t programPathEnd(const std::u16string& imagePath)
{
    // A quoted path ends just past its closing quote, so spaces inside it do not matter. When the
    // quote is never closed, the whole text counts as the path.
    if (!imagePath.empty() && imagePath[0] == u'"') {
        const std::size_t close = imagePath.find(u'"', 1);
        return close == std::u16string::npos ? imagePath.size() : close + 1;
    }
    // Writing the bound as at + 4 <= size keeps the reads in range and lets a text shorter than
    // four characters skip the loop; size - 4 would wrap around for it.
    for (std::size_t at = 0; at + 4 <= imagePath.size(); ++at) {
        const std::size_t end = at + 4;
        const bool exe = imagePath[at] == u'.' && std::towlower(imagePath[at + 1]) == L'e' &&
                         std::towlower(imagePath[at + 2]) == L'x' && std::towlower(imagePath[at + 3]) == L'e';
        // In "C:\v.exe -h D:\BIN\x" the dot is at 4 and a space at 8, so 8 is returned. In
        // "C:\v.exe.old" a dot follows instead, and the search goes on.
        if (exe && (end == imagePath.size() || imagePath[end] == u' ')) {
            return end;
        }
    }
    return imagePath.size();
}

// A value's name; the unnamed default value has no name to print.
std::string valueName(const std::u16string& name)
{
    return name.empty() ? "\xE2\x9F\xA8the unnamed default value\xE2\x9F\xA9" : printable(name);
}

// Begins with a semicolon because it continues the sentence that reason has started.
std::string valueNamesText(const std::vector<std::u16string>& names)
{
    if (names.empty()) {
        return "; it has no values";
    }
    std::string text = "; its values: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i != 0 ? ", " : "") + valueName(names[i]);
    }
    return text;
}

std::string raises(const char* messageKey)
{
    return std::string("the call raises ") + messageKey;
}

// Why the row is what it is, in words.
std::string reason(const SubkeyFinding& f)
{
    // Built in up to three steps: the words for the decision, then the exception it causes if it
    // ends the scan, then a note on the value's type. The cases below therefore leave out the
    // exception where endsTheScan adds it.
    std::string why;
    switch (f.decision) {
    case SubkeyDecision::collected:
        if (f.detail == FindingDetail::noBin) {
            why = printable(f.imagePath) + " holds no \\BIN\\: " + raises(unexpectedImagePathMessageKey);
        } else {
            why = f.group + ": SID " + printable(f.sid.value_or(u"")) + ", home " + printable(f.home.value_or(u""));
            // The home is the text before its \BIN\, so its length is where that lies.
            const std::size_t program = programPathEnd(f.imagePath);
            // For "C:\v.exe -h D:\BIN\x" the home is "C:\v.exe -h D:", 14 characters, and the
            // program ends at 8, so the note is added. For "C:\velmor\BIN\v.exe" the home has 9
            // characters and the program ends at 19, so it is not.
            if (f.home && f.home->size() >= program) {
                why += " (its \\BIN\\ lies after the program's path " + printable(f.imagePath.substr(0, program)) +
                       ", in the arguments)";
            }
        }
        break;
    case SubkeyDecision::notMatched:
        why = f.detail == FindingDetail::prefixCase
                  ? "not reported: the prefixes match with case significant"
                  : "not reported: begins with neither " + std::string(servicePrefixesInOrder[0]) + " nor " +
                        servicePrefixesInOrder[1];
        break;
    case SubkeyDecision::nameTooLong:
        why = "not reported: the name is longer than the registry allows";
        break;
    case SubkeyDecision::nameHasNul:
        why = "not reported: no registry function can open a name with a NUL inside";
        break;
    case SubkeyDecision::keyNotOpened:
        why = "not reported, " + errorText(f.status, f.statusText);
        break;
    case SubkeyDecision::imagePathMissing:
        why = "not reported: the key has no ImagePath value" + valueNamesText(f.valueNames);
        break;
    case SubkeyDecision::imagePathTooLong:
        // The count is in bytes, the limit in characters: 32,767 characters of UTF-16 take 65,534
        // bytes.
        why = "not reported: ImagePath is " + std::to_string(f.valueBytes) + " bytes, more than 32,767 characters";
        break;
    case SubkeyDecision::outOfMemory:
        why = "no memory for it";
        break;
    case SubkeyDecision::enumerationFailed:
        why = "listing the subkeys failed, " + errorText(f.status, f.statusText);
        break;
    case SubkeyDecision::readFailed:
        why = "reading it failed, " + errorText(f.status, f.statusText);
        break;
    }
    // Covers the decisions that leave the set of services unknown, where the whole call raises and
    // not just this row is lost.
    if (endsTheScan(f.decision)) {
        why += ": " + raises(getAllServicesMessageKey);
    }
    // The type is looked at only when a value was read. REG_MULTI_SZ is settled before the general
    // test for text types, so it gets its own note whatever that test says of it. A plain REG_SZ
    // needs no note.
    if (f.hasValue && f.valueType == REG_EXPAND_SZ) {
        why += " (REG_EXPAND_SZ: %...% stays unexpanded)";
    } else if (f.hasValue && f.valueType == REG_MULTI_SZ) {
        why += " (ImagePath of type REG_MULTI_SZ: its first string)";
    } else if (f.hasValue && !isRegistryStringType(f.valueType)) {
        why += " (ImagePath of type " + registryTypeName(f.valueType) + ", taken as its bytes decoded from code page " +
               std::to_string(GetACP()) + ")";
    }
    return why;
}

// The decision as the row shows it: a service the call would have reported
// had it not raised says so in its reason.
std::string shownReason(const SubkeyFinding& f, const JavaResult& java)
{
    // An exception leaves Java with no array at all, so even a sound service is not returned. Rows
    // with noBin are left out because they are a reason for the exception themselves.
    const bool unreturned = f.decision == SubkeyDecision::collected && f.detail == FindingDetail::none &&
                            java.kind == JavaResult::Kind::exception;
    return (unreturned ? "would be reported, " : "") + reason(f);
}

std::string systemError(int status)
{
    return "error " + std::to_string(status) + ": " + systemMessage(status);
}

bool ran(const Inspection& inspection)
{
    // readInspection fills the scan after the DLL was loaded and its export found, so an empty
    // scan means that neither the tool's own answer nor any decision is there to show.
    return inspection.reading.scan.has_value();
}

std::string jsonResult(const JavaResult& java)
{
    std::string json = "{\"kind\": " + jsonString(resultKind(java));
    if (java.kind == JavaResult::Kind::array) {
        json += ", \"strings\": [";
        for (std::size_t i = 0; i < java.strings.size(); ++i) {
            // A null element becomes JSON null, which keeps it apart from an empty string.
            json += (i != 0 ? ", " : "") + (java.strings[i] ? jsonString(*java.strings[i]) : std::string("null"));
        }
        json += "]";
    } else if (java.kind != JavaResult::Kind::nullWithoutException) {
        // The message is put through printable, so it reads as in the text report; the strings of
        // an array above are given exactly.
        json += ", \"class\": " + jsonString(dotted(java.exceptionClass)) +
                ", \"message\": " + jsonString(printable(text16(wideOf(java.message))));
    }
    return json + "}";
}

std::string jsonOptional(const std::optional<std::u16string>& text)
{
    return text ? jsonString(*text) : std::string("null");
}

std::string jsonSubkey(const SubkeyFinding& f, const JavaResult& java)
{
    // The name is the key's exact UTF-16, unlike the printable form inside the reason. A key that
    // could not be listed has null here and is told apart by its index.
    std::string json = "{\"name\": " + (f.nameKnown ? jsonString(f.name) : std::string("null"));
    json += formatted(", \"index\": %u", static_cast<unsigned>(f.index));
    json += ", \"decision\": " + jsonString(decisionWord(f)) + ", \"reason\": " + jsonString(shownReason(f, java)) +
            ", \"group\": " + jsonString(f.group);
    json += formatted(", \"status\": %d", static_cast<int>(f.status));
    json += ", \"statusText\": " + jsonString(f.statusText);
    if (f.decision == SubkeyDecision::imagePathMissing) {
        json += ", \"valueNames\": [";
        for (std::size_t k = 0; k < f.valueNames.size(); ++k) {
            json += (k != 0 ? ", " : "") + jsonString(f.valueNames[k]);
        }
        json += "]";
    }
    if (f.hasValue) {
        json += formatted(", \"imagePathBytes\": %u, \"valueType\": %u", static_cast<unsigned>(f.valueBytes),
                          static_cast<unsigned>(f.valueType));
        json += ", \"valueTypeName\": " + jsonString(registryTypeName(f.valueType));
        json += ", \"imagePath\": " + jsonString(f.imagePath);
        // The imagePath of such a value has been decoded from the ANSI code page, so what the
        // value itself held is given beside it.
        if (!isRegistryStringType(f.valueType)) {
            json += ", \"valueBytes\": " + jsonString(f.valueHex);
        }
    }
    return json + ", \"sid\": " + jsonOptional(f.sid) + ", \"home\": " + jsonOptional(f.home) + "}";
}

std::string answerLines(const JavaResult& java)
{
    std::string out;
    switch (java.kind) {
    case JavaResult::Kind::array: {
        out += formatted("  String[%zu]\n", java.strings.size());
        const auto element = [&java](std::size_t i) {
            return java.strings[i] ? printable(*java.strings[i]) : "\xE2\x9F\xA8null\xE2\x9F\xA9";
        };
        std::size_t sidWidth = 20;
        // The array holds pairs, SID at the even index and home after it: four strings give rows
        // at 0 and 2. Testing i + 1 keeps the home in range and also handles an empty array, where
        // size - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            // Measured as columns on the screen, because the bytes of a UTF-8 text can outnumber
            // the columns it takes.
            sidWidth = std::max(sidWidth, displayWidth(element(i)));
        }
        for (std::size_t i = 0; i + 1 < java.strings.size(); i += 2) {
            out += trimmed("  SID " + padded(element(i), sidWidth) + " home " + element(i + 1)) + "\n";
        }
        break;
    }
    case JavaResult::Kind::exception:
    case JavaResult::Kind::vmError:
        out += "  " + dotted(java.exceptionClass) + ": " + printable(text16(wideOf(java.message))) + "\n";
        break;
    case JavaResult::Kind::nullWithoutException:
        out += "  null, and no exception: the DLL returned null without throwing, which no Java caller expects\n";
        break;
    case JavaResult::Kind::notLoaded:
    case JavaResult::Kind::noExport:
        out += "  nothing: " + java.message + "\n";
        break;
    }
    return out;
}

} // namespace

// Call it only when the DLL ran: without that the tool's own answer was not read, and the
// comparison would mean nothing. The callers here test the scan first.
BuildComparison compareBuilds(const Inspection& inspection)
{
    const Reading& reading = inspection.reading;
    const std::string commit = commitOf(reading.java.version);
    BuildComparison comparison{};
    // An unrecorded commit matches nothing, so two DLLs that both say "1.0.0" count as different
    // builds.
    comparison.sameCommit = !commit.empty() && commit == commitOf(inspection.toolVersion);
    comparison.answersAgree = sameAnswer(reading.java, reading.own);
    if (!comparison.answersAgree) {
        // A changed registry comes first, since it can make even equal builds answer differently.
        // The builds are blamed only when the registry held still. The cause is left unset when
        // the answers agree, so read it only when they differ.
        comparison.differenceCause = reading.registryChanged ? "registryChanged"
                                     : comparison.sameCommit ? "unexplained"
                                                             : "anotherBuild";
    }
    return comparison;
}

std::string firstLine(const Inspection& inspection)
{
    // A DLL that did not run gave no answer to hold against the tool's.
    if (!inspection.reading.scan) {
        return {};
    }
    const BuildComparison builds = compareBuilds(inspection);
    const Reading& reading = inspection.reading;
    // Both branches below use this clause, each inside its own sentence, so it has neither a
    // capital nor a full stop.
    const std::string changed = "the registry changed while the tool read it, " + std::to_string(reading.readings) +
                                (reading.readings == 1 ? " time" : " times") +
                                ": the DLL's answer and the tool's come from different states of it";
    // Another build is mentioned even when the answers agree, because the decisions listed come
    // from the tool's build and not from the DLL. For equal commits, agreement needs no line.
    if (!builds.sameCommit) {
        std::string line = "The DLL is another build (" + shownVersion(reading.java.version) + ") than this tool (" +
                           shownVersion(inspection.toolVersion) + "): ";
        if (builds.answersAgree) {
            return line + "their answers agree.";
        }
        line += "their answers differ, and the \"Why\" part describes the tool's build";
        return line + (reading.registryChanged ? "; also, " + changed + "." : ".");
    }
    if (builds.answersAgree) {
        return {};
    }
    if (reading.registryChanged) {
        return "The DLL answers otherwise than the library built into this tool, both " +
               shownVersion(inspection.toolVersion) + ", because " + changed + ".";
    }
    // Reached with equal commits, different answers and an unchanged registry, the case
    // compareBuilds calls "unexplained".
    return "The DLL answers otherwise than the library built into this tool, though both are " +
           shownVersion(inspection.toolVersion) +
           " and the registry held still: one of the two is not what that commit builds.";
}

// Empty when Java got no exception or the DLL did not run; both reports then leave the line out.
// Otherwise it blames a key only if the tool's scan accounts for the DLL's exception.
std::string failedBecause(const Inspection& inspection)
{
    const Reading& reading = inspection.reading;
    if (!ran(inspection) || reading.java.kind != JavaResult::Kind::exception) {
        return {};
    }
    const ScanFindings& scan = *reading.scan;
    if (scanAccountsFor(scan, reading.java)) {
        if (const SubkeyFinding* f = culprit(scan, reading.java)) {
            return shownName(*f) + ": " + reason(*f);
        }
        // No single key is to blame. With no findings either, the failure lies with the Services
        // key itself and not with a subkey.
        if (scan.subkeys.empty()) {
            return "the Services key cannot be read: " + systemError(scan.servicesStatus);
        }
        if (scan.servicesStatus == ERROR_RETRY) {
            return "services kept being added, removed or renamed for a second: the walk ran " +
                   std::to_string(scan.walks) + " times";
        }
        return systemError(scan.servicesStatus);
    }
    // The DLL failed where the tool's own read did not: what that read saw
    // is not the DLL's reason.
    const BuildComparison builds = compareBuilds(inspection);
    std::string line = "a failure that the tool's own read of Services did not meet: ";
    if (reading.registryChanged) {
        return line + "the registry changed between the DLL's read and the tool's";
    }
    if (!builds.sameCommit) {
        return line + "the DLL is another build, and fails where this tool's build does not";
    }
    return line + "its reason is not known";
}

std::string tableReport(const Inspection& inspection)
{
    const Reading& reading = inspection.reading;
    std::string out;
    const std::string first = firstLine(inspection);
    if (!first.empty()) {
        out += first + "\n";
    }
    out +=
        formatted("pluvenor-inspect: %u-bit process, ANSI code page %u, ", inspection.processBits, inspection.codePage);
    out += shownVersion(inspection.toolVersion) + "\n";
    out += "DLL: " + shownDll(inspection) + "\n\n";
    out += "What Java gets:\n" + answerLines(reading.java);
    if (!ran(inspection)) {
        out += reading.java.kind == JavaResult::Kind::noExport
                   ? "\nWhy: not shown. The DLL loaded but has nothing to call, so none of its decisions are known.\n"
                   : "\nWhy: not shown. The DLL did not load, so none of its decisions are known.\n";
        return out;
    }
    // The tool's own answer is printed only when it differs; otherwise it would repeat the lines
    // above.
    if (!sameAnswer(reading.java, reading.own)) {
        out += "\nWhat the library built into this tool gets:\n" + answerLines(reading.own);
    }
    const ScanFindings& scan = *reading.scan;
    out += "\nWhy (subkeys of Services beginning with \"velmor\", in enumeration order):\n";
    if (scan.subkeys.empty()) {
        out += "  none\n";
    }
    // The column is at least 30 wide and grows to the longest name, which takes a pass over all
    // rows before the first is printed.
    std::size_t nameWidth = 30;
    for (const SubkeyFinding& f : scan.subkeys) {
        nameWidth = std::max(nameWidth, displayWidth(shownName(f)));
    }
    for (const SubkeyFinding& f : scan.subkeys) {
        // The longest decision word in the usage text, enumerationFailed, has 17 letters, so a
        // width of 20 keeps the reasons aligned.
        out += trimmed("  " + padded(shownName(f), nameWidth) + " " + padded(decisionWord(f), 20) + " " +
                       shownReason(f, reading.java)) +
               "\n";
    }
    if (scan.walks > 1) {
        out += formatted("  (services were added, removed or renamed meanwhile: the walk ran %d times)\n", scan.walks);
    }
    const std::string because = failedBecause(inspection);
    if (!because.empty()) {
        out += "\nJava gets no array because of " + because + "\n";
    }
    return out;
}

// The object is put together by hand, so each member must bring its own comma. Optional members
// end with theirs and can be left out without harm to the rest.
std::string jsonReport(const Inspection& inspection)
{
    const Reading& reading = inspection.reading;
    std::string out = "{\n";
    const std::string first = firstLine(inspection);
    if (!first.empty()) {
        out += "  \"warning\": " + jsonString(first) + ",\n";
    }
    out += formatted("  \"ansiCodePage\": %u,\n  \"processBits\": %u,\n", inspection.codePage, inspection.processBits);
    out += "  \"tool\": {\"version\": " + jsonString(inspection.toolVersion) + "},\n";
    // The path is given exactly, not in printable form. A version of null means that there is no
    // file; an empty one means a file without a version resource.
    out += "  \"dll\": {\"path\": " + jsonString(text16(inspection.dllPath)) +
           ", \"found\": " + (reading.java.fileFound ? "true" : "false") +
           ", \"version\": " + (reading.java.fileFound ? jsonString(reading.java.version) : std::string("null")) +
           "},\n";
    // Written without a comma, because for a DLL that did not run it is the last member. The comma
    // is added further down when more follows.
    out += "  \"result\": " + jsonResult(reading.java);
    if (!ran(inspection)) {
        // Nothing of the DLL ran, so no decision of it is known.
        return out + "\n}\n";
    }
    const BuildComparison builds = compareBuilds(inspection);
    out += ",\n";
    out += std::string("  \"sameCommit\": ") + (builds.sameCommit ? "true" : "false") +
           ",\n  \"answersAgree\": " + (builds.answersAgree ? "true" : "false") + ",\n";
    // The cause and the tool's result go together: both are present when the answers differ and
    // absent when they agree.
    if (!builds.answersAgree) {
        out += "  \"answersDifferBecause\": " + jsonString(std::string(builds.differenceCause)) + ",\n";
        out += "  \"toolResult\": " + jsonResult(reading.own) + ",\n";
    }
    out += formatted("  \"readings\": %d,\n", reading.readings);
    out += std::string("  \"registryChanged\": ") + (reading.registryChanged ? "true" : "false") + ",\n";
    const std::string because = failedBecause(inspection);
    if (!because.empty()) {
        out += "  \"failedBecause\": " + jsonString(because) + ",\n";
    }
    const ScanFindings& scan = *reading.scan;
    out += formatted("  \"servicesStatus\": %d,\n  \"walks\": %d,\n  \"subkeys\": [", scan.servicesStatus, scan.walks);
    for (std::size_t i = 0; i < scan.subkeys.size(); ++i) {
        // The comma goes before each entry but the first, so none is left after the last, which
        // JSON does not allow.
        out += (i != 0 ? ",\n    " : "\n    ") + jsonSubkey(scan.subkeys[i], reading.java);
    }
    // An empty list closes as [] on its own line; otherwise the bracket goes on a new line below
    // the entries.
    return out + (scan.subkeys.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The default takes in vmError, nullWithoutException, notLoaded and noExport, where Java gets
// neither an array nor the library's exception. wmain returns the same 2 for a usage error.
int exitCodeOf(const JavaResult& java)
{
    switch (java.kind) {
    case JavaResult::Kind::array:
        return 0;
    case JavaResult::Kind::exception:
        return 1;
    default:
        return 2;
    }
}
