/*
 * Turns JSON text into a tree of JsonValue by recursive descent. StrictJsonReader keeps a cursor
 * that each parse step moves past what it accepted; a step that returns false ends the whole read,
 * as its callers pass the false straight up. A caller must look at the error before the value,
 * since a failed read still returns whatever was filled in until then. One reader serves one read,
 * because neither the cursor nor the stored error is reset.
 */
#pragma once

// A strict JSON reader (RFC 8259) for what the tools print, kept apart from
// the tools' own writer: it refuses trailing commas, duplicate member names,
// raw control characters in strings, bad escapes, leading zeros, bad UTF-8
// and anything after the value. Strings decode to their UTF-16 units, so a
// lone surrogate written as \udXXX comes back as itself.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The strict UTF-8 sequence at `at`: its length, with its code point, or 0
// for a bad lead or trail byte, an overlong form, a surrogate, a code point
// past U+10FFFF or a cut sequence.
inline std::size_t strictUtf8Sequence(const std::string& bytes, std::size_t at, char32_t& point)
{
    // The smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0,
    // which is below 0x800, and so is refused as overlong.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // C0 and C1 could start only overlong forms, and F5 and above would pass U+10FFFF, so they get
    // length 0 like a stray trail byte.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : (lead & 0xF0) == 0xE0        ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || at + length > bytes.size()) {
        return 0;
    }
    // The shifted mask keeps the lead byte's payload bits. For E2 82 AC it is 0x0F, which leaves
    // 2; the trail bytes then make 0x82 and 0x20AC.
    point = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto trail = static_cast<unsigned char>(bytes[at + k]);
        if ((trail & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (trail & 0x3FU);
    }
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// One node of the tree. kind tells which of the other fields holds the value; the rest keep their
// defaults.
struct JsonValue {
    enum class Kind { null, truthValue, number, string, array, object } kind = Kind::null;
    bool truth = false;
    // Text rather than a double, so that no digits are lost and 1.0 stays distinct from 1.
    std::string number; // as written
    std::u16string string;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::u16string, JsonValue>> members; // in order

    // The member of that name, or null when there is none.
    const JsonValue* member(const std::u16string& name) const
    {
        // The pointer returned leads into members, so it holds only until members changes or this
        // value goes away. Values that are not objects have no members and give null.
        for (const auto& [key, value] : members) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
    bool has(const std::u16string& name) const { return member(name) != nullptr; }
};

class StrictJsonReader {
  public:
    // Keeps a reference, not a copy: the text must outlive the reader.
    explicit StrictJsonReader(const std::string& text) : text_(text) {}

    // The value, or an empty error; error names the byte where reading stopped.
    JsonValue read(std::string& error)
    {
        JsonValue value;
        error.clear();
        skipSpace();
        if (parseValue(value, 0)) {
            skipSpace();
            // parseValue stops right behind one value, so "1 2" gets here with the cursor on the 2
            // and fails at byte 2.
            if (at_ != text_.size()) {
                fail("text after the value");
            }
        }
        error = error_;
        return value;
    }

  private:
    // Returns false in every case, so that a caller can report and give up in one statement. The
    // position is wherever the cursor stands, so it must be on the offending byte before the call.
    bool fail(const std::string& why)
    {
        if (error_.empty()) {
            error_ = why + " at byte " + std::to_string(at_);
        }
        return false;
    }
    // Just the four characters JSON counts as white space; isspace would also let form feeds and
    // vertical tabs through.
    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool literal(const char* word)
    {
        const std::string w(word);
        // compare clips at the end of the text, so a cut "tru" is merely unequal. What follows the
        // word is left to the caller: "truex" fails there, at the x.
        if (text_.compare(at_, w.size(), w) != 0) {
            return fail("unknown literal");
        }
        at_ += w.size();
        return true;
    }
    // Chooses the kind by the first character and leaves the cursor just past the value. It skips
    // no white space itself, so callers do that first.
    bool parseValue(JsonValue& value, int depth)
    {
        // Bounds the recursion, so that deep nesting ends in an error and not in a stack overflow.
        // The outermost value has depth 0: a number inside 64 arrays is read, one inside 65 is
        // not.
        if (depth > 64) {
            return fail("nesting too deep");
        }
        if (at_ >= text_.size()) {
            return fail("no value");
        }
        const char c = text_[at_];
        if (c == '{') {
            return parseObject(value, depth);
        }
        if (c == '[') {
            return parseArray(value, depth);
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::string;
            return parseString(value.string);
        }
        if (c == 't' || c == 'f') {
            value.kind = JsonValue::Kind::truthValue;
            value.truth = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            value.kind = JsonValue::Kind::null;
            return literal("null");
        }
        // Whatever is left is tried as a number, so a stray x is reported from there as "not a
        // value".
        value.kind = JsonValue::Kind::number;
        return parseNumber(value.number);
    }
    // Takes a whole run of digits. Finding none records no error, as the caller knows what was
    // missing.
    bool digits(std::size_t& count)
    {
        count = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
            ++count;
        }
        return count > 0;
    }
    bool parseNumber(std::string& number)
    {
        const std::size_t start = at_;
        std::size_t count = 0;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        // A zero is the entire integer part, so digits behind it are not taken here.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits(count)) {
            return fail("not a value");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits(count)) {
                return fail("no digits after the point");
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (!digits(count)) {
                return fail("no digits in the exponent");
            }
        }
        // The other paths end in digits(), which leaves no digit behind, so one can stand here
        // only after a lone 0, as in 012 or -07.
        if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            return fail("a leading zero");
        }
        number = text_.substr(start, at_ - start);
        return true;
    }
    bool hex4(char32_t& unit)
    {
        unit = 0;
        // The first digit weighs most: 00e9 gives 0, 0, 14 and then 233. On failure the cursor
        // stays on the character that did not fit.
        for (int k = 0; k < 4; ++k, ++at_) {
            if (at_ >= text_.size()) {
                return fail("a cut \\u escape");
            }
            const char h = text_[at_];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return fail("a bad \\u escape");
            }
            unit = unit * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }
    // One UTF-8 sequence, strictly, as UTF-16 units.
    bool utf8Point(std::u16string& out)
    {
        char32_t point = 0;
        const std::size_t length = strictUtf8Sequence(text_, at_, point);
        if (length == 0) {
            return fail("invalid UTF-8");
        }
        at_ += length;
        // UTF-16 needs a surrogate pair here. U+1F600 less 0x10000 is 0xF600; its upper bits,
        // 0x3D, give D83D and its low ten, 0x200, give DE00.
        if (point >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
        return true;
    }
    // Reads values and member names alike. It appends to out, which must therefore start empty.
    bool parseString(std::u16string& out)
    {
        ++at_; // the opening quote
        for (;;) {
            if (at_ >= text_.size()) {
                return fail("an unterminated string");
            }
            // Unsigned, because where char is signed the bytes from 0x80 up would be negative and
            // be taken for control characters below.
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) {
                return fail("a raw control character in a string");
            }
            if (c != '\\') {
                if (!utf8Point(out)) {
                    return false;
                }
                continue;
            }
            ++at_;
            if (at_ >= text_.size()) {
                return fail("a cut escape");
            }
            const char e = text_[at_++];
            static const std::map<char, char16_t> simple = {{'"', u'"'},  {'\\', u'\\'}, {'/', u'/'},  {'b', u'\b'},
                                                            {'f', u'\f'}, {'n', u'\n'},  {'r', u'\r'}, {'t', u'\t'}};
            if (const auto found = simple.find(e); found != simple.end()) {
                out += found->second;
            } else if (e == 'u') {
                char32_t unit = 0;
                if (!hex4(unit)) {
                    return false;
                }
                // Goes in without a look for its partner, so the escapes for d83d and de00 in a
                // row give the same two units as the raw UTF-8 of U+1F600.
                out += static_cast<char16_t>(unit);
            } else {
                // Back onto the letter after the backslash, so that the error names its byte and
                // not the next one.
                --at_;
                return fail("a bad escape");
            }
        }
    }
    bool parseArray(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::array;
        ++at_;
        skipSpace();
        // An empty array must be settled before the loop, where an item is required each round.
        // That is also what refuses [1,]: the ] is tried as a value and fails at byte 3.
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            // Fresh each round, since parsing appends to the strings and lists it is given.
            JsonValue item;
            if (!parseValue(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("no comma or ] in an array");
        }
    }
    bool parseObject(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::object;
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            // A trailing comma ends up here too, since the } behind it is no quote.
            if (at_ >= text_.size() || text_[at_] != '"') {
                return fail("no member name");
            }
            std::u16string name;
            if (!parseString(name)) {
                return false;
            }
            // Names are compared decoded, so one spelled with an escape clashes with the same name
            // spelled plainly.
            if (value.has(name)) {
                return fail("a duplicate member name");
            }
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != ':') {
                return fail("no colon after a member name");
            }
            ++at_;
            skipSpace();
            JsonValue member;
            // Objects and arrays count towards the same depth limit.
            if (!parseValue(member, depth + 1)) {
                return false;
            }
            value.members.emplace_back(std::move(name), std::move(member));
            skipSpace();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("no comma or } in an object");
        }
    }

    const std::string& text_;
    // Offset in bytes of the next unread character, at most text_.size(), where the text is used
    // up.
    std::size_t at_ = 0;
    std::string error_;
};
