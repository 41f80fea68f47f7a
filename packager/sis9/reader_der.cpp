// SPDX-License-Identifier: GPL-3.0-or-later
// Just enough of X.509 for the listing: subject, issuer and validity, read by a bounded walk
// of the DER that never steps outside the element that holds it.
#include "packager/format/reader_text.h"
#include "packager/sis9/limits.h"
#include "packager/sis9/reader_controller.h"

namespace bw::sis9::detail {

using namespace bw::sis;

namespace {

struct Der {
    std::uint8_t tag = 0;
    std::size_t body = 0, length = 0;
    std::size_t end() const { return body + length; }
};

constexpr std::uint8_t kSequence = 0x30, kSet = 0x31, kOid = 0x06, kUtcTime = 0x17,
                       kGeneralizedTime = 0x18, kContext0 = 0xA0;

class DerWalk {
public:
    explicit DerWalk(const std::vector<std::uint8_t>& bytes) : m_b(bytes) {}

    // The element at `pos`, which must end by `end`.
    bool element(std::size_t& pos, std::size_t end, Der& d) {
        if (end > m_b.size() || pos >= end || end - pos < 2) {
            return false;
        }
        d.tag = m_b[pos];
        if ((d.tag & 0x1F) == 0x1F) {
            return false; // high tag numbers do not occur in what we read
        }
        std::size_t p = pos + 1;
        std::size_t length = m_b[p++];
        if ((length & 0x80) != 0) {
            const std::size_t count = length & 0x7F;
            if (count == 0 || count > 4 || end - p < count) {
                return false;
            }
            length = 0;
            for (std::size_t k = 0; k < count; ++k) {
                length = (length << 8) | m_b[p++];
            }
        }
        if (length > end - p) {
            return false;
        }
        d.body = p;
        d.length = length;
        pos = p + length;
        return true;
    }
    bool expect(std::size_t& pos, std::size_t end, std::uint8_t tag, Der& d) {
        return element(pos, end, d) && d.tag == tag;
    }

    std::string oid(const Der& d) const {
        std::string text;
        std::uint64_t value = 0;
        bool first = true;
        for (std::size_t k = d.body; k < d.end(); ++k) {
            if (value > (std::uint64_t{1} << 56)) {
                return "?";
            }
            value = (value << 7) | (m_b[k] & 0x7Fu);
            if ((m_b[k] & 0x80) == 0) {
                if (first) {
                    const std::uint64_t top = value < 40 ? 0 : value < 80 ? 1 : 2;
                    text = std::to_string(top) + "." + std::to_string(value - 40 * top);
                    first = false;
                } else {
                    text += "." + std::to_string(value);
                }
                value = 0;
            }
        }
        return text.empty() ? "?" : text;
    }

    std::string text(const Der& d) const {
        std::string out;
        if (d.tag == 0x1E) { // BMPString: UTF-16 big-endian
            std::vector<std::uint8_t> le;
            for (std::size_t k = d.body; k + 1 < d.end(); k += 2) {
                le.push_back(m_b[k + 1]);
                le.push_back(m_b[k]);
            }
            return bw::sis::detail::utf16ToUtf8(le);
        }
        out.assign(reinterpret_cast<const char*>(m_b.data() + d.body), d.length);
        return out;
    }

    // "CN=Name, O=Org": the attributes of a Name in stored order.
    bool name(const Der& seq, std::string& out) {
        static const struct {
            const char* oid;
            const char* label;
        } kLabels[] = {{"2.5.4.3", "CN"},
                       {"2.5.4.6", "C"},
                       {"2.5.4.7", "L"},
                       {"2.5.4.8", "ST"},
                       {"2.5.4.10", "O"},
                       {"2.5.4.11", "OU"},
                       {"1.2.840.113549.1.9.1", "emailAddress"}};
        std::size_t pos = seq.body;
        while (pos < seq.end()) {
            Der set, pair, id, value;
            if (!expect(pos, seq.end(), kSet, set)) {
                return false;
            }
            std::size_t inSet = set.body;
            while (inSet < set.end()) {
                if (!expect(inSet, set.end(), kSequence, pair)) {
                    return false;
                }
                std::size_t inPair = pair.body;
                if (!expect(inPair, pair.end(), kOid, id) || !element(inPair, pair.end(), value)) {
                    return false;
                }
                std::string label = oid(id);
                for (const auto& l : kLabels) {
                    if (label == l.oid) {
                        label = l.label;
                    }
                }
                out += (out.empty() ? "" : ", ") + label + "=" + text(value);
            }
        }
        return true;
    }

    bool time(const Der& d, std::string& out) const {
        const std::string t = text(d);
        std::size_t p = 0;
        std::string year;
        if (d.tag == kUtcTime && t.size() >= 12) {
            year = (t[0] < '5' ? "20" : "19") + t.substr(0, 2);
            p = 2;
        } else if (d.tag == kGeneralizedTime && t.size() >= 14) {
            year = t.substr(0, 4);
            p = 4;
        } else {
            return false;
        }
        for (std::size_t k = 0; k < p + 10; ++k) {
            if (t[k] < '0' || t[k] > '9') {
                return false;
            }
        }
        out = year + "-" + t.substr(p, 2) + "-" + t.substr(p + 2, 2) + " " + t.substr(p + 4, 2) +
              ":" + t.substr(p + 6, 2) + ":" + t.substr(p + 8, 2);
        return true;
    }

    bool certificate(const Der& cert, Certificate& c) {
        std::size_t pos = cert.body;
        Der tbs, item, issuer, validity, from, to, subject;
        if (!expect(pos, cert.end(), kSequence, tbs)) {
            return false;
        }
        std::size_t t = tbs.body;
        if (!element(t, tbs.end(), item)) {
            return false;
        }
        if (item.tag == kContext0 && !element(t, tbs.end(), item)) { // version, then serial
            return false;
        }
        if (!expect(t, tbs.end(), kSequence, item) || // signature algorithm
            !expect(t, tbs.end(), kSequence, issuer) || !name(issuer, c.issuer) ||
            !expect(t, tbs.end(), kSequence, validity)) {
            return false;
        }
        std::size_t v = validity.body;
        return element(v, validity.end(), from) && time(from, c.notBefore) &&
               element(v, validity.end(), to) && time(to, c.notAfter) &&
               expect(t, tbs.end(), kSequence, subject) && name(subject, c.subject);
    }

private:
    const std::vector<std::uint8_t>& m_b;
};

} // namespace

std::vector<Certificate> readCertificates(const std::vector<std::uint8_t>& der) {
    std::vector<Certificate> out;
    DerWalk walk(der);
    std::size_t pos = 0;
    while (pos < der.size()) {
        const std::size_t start = pos;
        Certificate c;
        Der cert;
        if (out.size() >= kMaxCertificates) {
            c.error = "more than " + std::to_string(kMaxCertificates) + " certificates";
        } else if (!walk.expect(pos, der.size(), kSequence, cert)) {
            c.error = "no DER certificate at byte " + std::to_string(start) + " of the chain";
        } else if (!walk.certificate(cert, c)) {
            c = {};
            c.error =
                "the certificate at byte " + std::to_string(start) + " of the chain cannot be read";
        }
        out.push_back(c);
        if (!c.error.empty()) {
            break;
        }
    }
    return out;
}

} // namespace bw::sis9::detail
