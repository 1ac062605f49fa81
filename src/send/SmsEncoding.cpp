#include "send/SmsEncoding.h"

#include <algorithm>
#include <array>

#include "store/Windows1250.h"

namespace sms {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::size_t kSingleSeptets = 160;
constexpr std::size_t kPartSeptets = 153;
constexpr std::size_t kSingleUcs2 = 70;
constexpr std::size_t kPartUcs2 = 67;

// The basic table, by septet value.
constexpr std::array<char16_t, 128> kBasic = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', u'\u00F2',
    u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5', u'\u0394', u'_',
    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', u'\u03A3', u'\u0398', u'\u039E',
    u'\uFFFF', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', u' ',      u'!',      u'"',      u'#',
    u'\u00A4', u'%',      u'&',      u'\'',     u'(',      u')',      u'*',      u'+',      u',',
    u'-',      u'.',      u'/',      u'0',      u'1',      u'2',      u'3',      u'4',      u'5',
    u'6',      u'7',      u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',
    u'?',      u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',      u'P',
    u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      u'X',      u'Y',
    u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', u'\u00BF', u'a',      u'b',
    u'c',      u'd',      u'e',      u'f',      u'g',      u'h',      u'i',      u'j',      u'k',
    u'l',      u'm',      u'n',      u'o',      u'p',      u'q',      u'r',      u's',      u't',
    u'u',      u'v',      u'w',      u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1',
    u'\u00FC', u'\u00E0',
};

struct Extension
{
    char16_t c;
    std::uint8_t code;
};

// The extension table's characters that 3GPP TS 23.038 defines for the default alphabet.
constexpr Extension kExtension[] = {
    {u'\f', 0x0A}, {u'^', 0x14}, {u'{', 0x28}, {u'}', 0x29}, {u'\\', 0x2F},
    {u'[', 0x3C},  {u'~', 0x3D}, {u']', 0x3E}, {u'|', 0x40}, {u'\u20AC', 0x65},
};

int BasicCode(char16_t c)
{
    if (c == u'\uFFFF')
        return -1;
    const auto it = std::find(kBasic.begin(), kBasic.end(), c);
    return it == kBasic.end() ? -1 : static_cast<int>(it - kBasic.begin());
}

int ExtensionCode(char16_t c)
{
    for (const auto& e : kExtension) {
        if (e.c == c)
            return e.code;
    }
    return -1;
}

char HexDigit(unsigned v)
{
    return "0123456789ABCDEF"[v & 0x0F];
}

void AppendHex(std::string& out, const std::vector<std::uint8_t>& bytes)
{
    for (const std::uint8_t b : bytes) {
        out += HexDigit(b >> 4);
        out += HexDigit(b);
    }
}

// Septets packed little-end first, starting at a bit offset (after a user data header).
void PackSeptets(std::vector<std::uint8_t>& out, std::size_t firstBit,
                 const std::vector<std::uint8_t>& septets)
{
    const std::size_t bits = firstBit + septets.size() * 7;
    out.resize((bits + 7) / 8, 0);
    for (std::size_t i = 0; i < septets.size(); ++i) {
        const std::size_t at = firstBit + i * 7;
        const unsigned value = septets[i] & 0x7Fu;
        out[at / 8] = static_cast<std::uint8_t>(out[at / 8] | (value << (at % 8)));
        if (at % 8 > 1)
            out[at / 8 + 1] = static_cast<std::uint8_t>(out[at / 8 + 1] | (value >> (8 - at % 8)));
    }
}

// The septets cut into parts without tearing an escape from its character.
std::vector<std::vector<std::uint8_t>> SplitSeptets(const std::vector<std::uint8_t>& septets)
{
    if (septets.size() <= kSingleSeptets)
        return {septets};
    std::vector<std::vector<std::uint8_t>> parts;
    std::size_t from = 0;
    while (from < septets.size()) {
        std::size_t to = std::min(septets.size(), from + kPartSeptets);
        // An escape is always followed by its character; the pair stays together.
        if (to < septets.size()) {
            // Walk the part pair by pair: an escape must not be the part's last septet.
            std::size_t i = from;
            while (i < to)
                i += septets[i] == kEscape ? 2 : 1;
            if (i > to)
                --to;
        }
        parts.emplace_back(septets.begin() + static_cast<std::ptrdiff_t>(from),
                           septets.begin() + static_cast<std::ptrdiff_t>(to));
        from = to;
    }
    return parts;
}

std::vector<std::u16string> SplitUcs2(const std::u16string& text)
{
    if (text.size() <= kSingleUcs2)
        return {text};
    std::vector<std::u16string> parts;
    for (std::size_t from = 0; from < text.size(); from += kPartUcs2)
        parts.push_back(text.substr(from, kPartUcs2));
    return parts;
}

SubmitPdu Finish(const std::vector<std::uint8_t>& tpdu)
{
    SubmitPdu pdu;
    pdu.hex = "00"; // no service centre address: the phone's own is used
    AppendHex(pdu.hex, tpdu);
    pdu.length = static_cast<int>(tpdu.size());
    return pdu;
}

// First octet, reference, destination, protocol identifier and coding: everything before the
// user data length.
std::vector<std::uint8_t> Head(const std::string& number, bool header, std::uint8_t dcs, bool statusReport)
{
    // SMS-SUBMIT, no validity period (the centre's default), user data header indicator and
    // status report request as needed.
    const unsigned first = 0x01u | (header ? 0x40u : 0u) | (statusReport ? 0x20u : 0u);
    std::vector<std::uint8_t> tpdu{static_cast<std::uint8_t>(first), 0x00};
    const auto address = DestinationAddress(number);
    tpdu.insert(tpdu.end(), address.begin(), address.end());
    tpdu.push_back(0x00); // plain short message
    tpdu.push_back(dcs);
    return tpdu;
}

std::vector<std::uint8_t> Header(std::uint8_t reference, std::size_t count, std::size_t index)
{
    // Concatenated short messages, 8-bit reference.
    return {
        0x05, 0x00, 0x03, reference, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(index + 1)};
}

} // namespace

std::u16string FromWindows1250(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char b : text)
        out += static_cast<char16_t>(windows1250::ToCodePoint(static_cast<unsigned char>(b)));
    return out;
}

int GsmSeptets(char16_t c)
{
    if (BasicCode(c) >= 0)
        return 1;
    return ExtensionCode(c) >= 0 ? 2 : 0;
}

std::vector<std::uint8_t> ToSeptets(const std::u16string& text)
{
    std::vector<std::uint8_t> septets;
    septets.reserve(text.size());
    for (const char16_t c : text) {
        if (const int basic = BasicCode(c); basic >= 0) {
            septets.push_back(static_cast<std::uint8_t>(basic));
        } else if (const int ext = ExtensionCode(c); ext >= 0) {
            septets.push_back(kEscape);
            septets.push_back(static_cast<std::uint8_t>(ext));
        } else {
            return {};
        }
    }
    return septets;
}

Coding ChooseCoding(const std::string& text)
{
    const std::u16string unicode = FromWindows1250(text);
    std::size_t septets = 0;
    bool plain = true;
    for (const char16_t c : unicode) {
        const int n = GsmSeptets(c);
        if (n == 0)
            return Coding::Ucs2;
        septets += static_cast<std::size_t>(n);
        // Phones read text mode in their own character set; ASCII means the same in all of them.
        plain = plain && (c == u'\r' || c == u'\n' || (c >= 0x20 && c < 0x7F));
    }
    return plain && septets <= kSingleSeptets ? Coding::Text : Coding::Gsm7;
}

int PartCount(const std::string& text, Coding coding)
{
    switch (coding) {
    case Coding::Text:
        return 1;
    case Coding::Gsm7:
        return static_cast<int>(SplitSeptets(ToSeptets(FromWindows1250(text))).size());
    case Coding::Ucs2:
        return static_cast<int>(SplitUcs2(FromWindows1250(text)).size());
    }
    return 1;
}

std::vector<std::uint8_t> DestinationAddress(const std::string& number)
{
    const bool international = !number.empty() && number[0] == '+';
    const std::string digits = international ? number.substr(1) : number;
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(digits.size()),
                                  static_cast<std::uint8_t>(international ? 0x91 : 0x81)};
    // Two digits an octet, the first in the low half; an odd count is filled with F.
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const unsigned low = static_cast<unsigned>(digits[i] - '0') & 0x0F;
        const unsigned high =
            i + 1 < digits.size() ? (static_cast<unsigned>(digits[i + 1] - '0') & 0x0F) : 0x0F;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::vector<SubmitPdu> SubmitPdus(const std::string& number, const std::u16string& unicode, Coding coding,
                                  std::uint8_t reference, bool statusReport)
{
    std::vector<SubmitPdu> pdus;
    if (coding == Coding::Ucs2) {
        const auto parts = SplitUcs2(unicode);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const bool header = parts.size() > 1;
            std::vector<std::uint8_t> data =
                header ? Header(reference, parts.size(), p) : std::vector<std::uint8_t>{};
            for (const char16_t c : parts[p]) {
                data.push_back(static_cast<std::uint8_t>(c >> 8));
                data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            }
            auto tpdu = Head(number, header, 0x08, statusReport);
            tpdu.push_back(static_cast<std::uint8_t>(data.size()));
            tpdu.insert(tpdu.end(), data.begin(), data.end());
            pdus.push_back(Finish(tpdu));
        }
        return pdus;
    }
    const auto parts = SplitSeptets(ToSeptets(unicode));
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const bool header = parts.size() > 1;
        std::vector<std::uint8_t> data;
        std::size_t firstBit = 0;
        if (header) {
            data = Header(reference, parts.size(), p);
            // The text begins on the next septet boundary after the header.
            firstBit = (data.size() * 8 + 6) / 7 * 7;
        }
        PackSeptets(data, firstBit, parts[p]);
        auto tpdu = Head(number, header, 0x00, statusReport);
        // For 7-bit data the length counts septets, the header's (with its fill bits) included.
        tpdu.push_back(static_cast<std::uint8_t>(firstBit / 7 + parts[p].size()));
        tpdu.insert(tpdu.end(), data.begin(), data.end());
        pdus.push_back(Finish(tpdu));
    }
    return pdus;
}

} // namespace sms
