// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/plan.h"
#include "packager/install/textlines.h"
#include "packager/phone/packagefacts.h"
#include "text/encoding.h"

namespace bw::install {

namespace {

using sis::ExprType;
using sis::FileType;
using sis::RecordType;
namespace decoded = sis::decoded;

// The largest body that body() will hold in memory: 268435456 bytes. The test there is "greater
// than", so a file of exactly this size still passes and one byte more marks the package as
// damaged.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} * 1024 * 1024;
constexpr int kMaxEmbedding = 8; // the installer's limit on packages within packages

// Turns one release 6 package into a Candidate. plan() fixes language and drive, then walks the
// records; If, ElseIf, Else and EndIf steer a stack of frames, and the remaining records go to
// record() when their arm is active. record() asks the questions, reads data through body() and
// starts a nested planner for an embedded package. Answers gathered on the way feed later
// conditions through eval(), so the walk order matters. An object serves one plan() call, as the
// answers and the pending skip are not reset.
class Release6Planner {
public:
    Release6Planner(const decoded::Package& package, sis::ByteSource& source, Context& context,
                    int level)
        : m_package(package), m_source(source), m_context(context), m_level(level) {}

    Candidate plan();

private:
    std::int64_t eval(const decoded::Condition& c, int depth);
    void record(const decoded::Record& r, Candidate& out);
    std::vector<std::uint8_t> body(const decoded::Record& r, Candidate& out);

    // Package, source and context are held by reference and must outlive the planner.
    const decoded::Package& m_package;
    sis::ByteSource& m_source;
    Context& m_context;
    // 1 for the outermost package, one more for each package inside it; compared with
    // kMaxEmbedding.
    int m_level;
    // Position of the chosen language in the package's language list. The same index picks the
    // package name, requisite names, option labels and per-language file data, so each use checks
    // it against its own list.
    std::size_t m_languageIndex = 0;
    std::uint32_t m_language = 1;
    char m_drive = 'c';
    std::vector<bool> m_options; // in the script's order
    // Set by a text answered no, cleared by the next record that reaches the test in record().
    bool m_skipNext = false;
};

// Computes a condition's value, where 0 is false. Comparisons and logic give 0 or 1, while numbers
// and attributes give their own value, so a script can compare an attribute with a constant.
std::int64_t Release6Planner::eval(const decoded::Condition& c, int depth) {
    // An operand that is absent counts as 0, and so does one nested below depth 256, which bounds
    // the recursion on a deeply nested condition.
    const auto arg = [&](std::size_t i) -> std::int64_t {
        return i < c.operands.size() && depth < 256 ? eval(c.operands[i], depth + 1) : 0;
    };
    switch (c.type) {
    case ExprType::Equal:
        return arg(0) == arg(1);
    case ExprType::NotEqual:
        return arg(0) != arg(1);
    case ExprType::Greater:
        return arg(0) > arg(1);
    case ExprType::Less:
        return arg(0) < arg(1);
    case ExprType::GreaterEqual:
        return arg(0) >= arg(1);
    case ExprType::LessEqual:
        return arg(0) <= arg(1);
    case ExprType::And:
        return arg(0) != 0 && arg(1) != 0;
    case ExprType::Or:
        return arg(0) != 0 || arg(1) != 0;
    case ExprType::Not:
        return arg(0) == 0;
    case ExprType::Exists: {
        // The path may sit on the Exists node itself or on its first operand. A name that
        // phonePath() rejects counts as a file that does not exist.
        const std::string& text = c.operands.empty() ? c.text.utf8 : c.operands[0].text.utf8;
        const auto path = phonePath(text, m_drive);
        return path && m_context.state.exists(*path);
    }
    case ExprType::Attribute: {
        if (c.value == sis::kAttrLanguage) {
            return m_language;
        }
        if (c.value > sis::kAttrOptionBase) {
            // Option attributes count from 1: base + 2 reads m_options[1]. A number beyond the
            // options answered so far gives 0, so an Options record has to be handled before the
            // conditions that use it.
            const std::size_t n = c.value - sis::kAttrOptionBase;
            return n <= m_options.size() && m_options[n - 1];
        }
        const auto& hal = m_context.session.profile.hal;
        const auto it = hal.find(c.value);
        // An attribute the profile does not list reads as 0.
        return it == hal.end() ? 0 : it->second;
    }
    case ExprType::Number:
        return c.value;
    default: // strings and capabilities
        return 0;
    }
}

// Collects the record's data in memory. An empty result can be a record without data, and a failed
// read can return the part already received, so out.damage is what tells success from failure.
std::vector<std::uint8_t> Release6Planner::body(const decoded::Record& r, Candidate& out) {
    std::vector<std::uint8_t> bytes;
    if (r.data.empty()) {
        return bytes;
    }
    // With several bodies the chosen language picks one; a single body serves all languages. With
    // three bodies, index 1 takes the second and index 5 falls back to the first.
    const decoded::FileData& data =
        r.data.size() > 1 && m_languageIndex < r.data.size() ? r.data[m_languageIndex] : r.data[0];
    if (data.originalLength > kMaxFileBytes) {
        out.damage = "\"" + r.destination.utf8 + "\": larger than the installer takes";
        return bytes;
    }
    const std::string fault = sis::streamFileData(m_source, m_package, data,
                                                  [&](const std::uint8_t* p, std::size_t size) {
                                                      bytes.insert(bytes.end(), p, p + size);
                                                      return true;
                                                  });
    if (!fault.empty()) {
        out.damage = fault;
    }
    return bytes;
}

void Release6Planner::record(const decoded::Record& r, Candidate& out) {
    if (r.type == RecordType::Options) {
        // Stored last option first: the script's option N is stored at m - N.
        const std::size_t m = r.options.size();
        for (std::size_t n = 1; n <= m; ++n) {
            const auto texts = r.options[m - n];
            // Numbering runs on across Options records: after a first record with three options,
            // the next one starts at "option 4". The answer is pushed in the same order, which
            // keeps option N at m_options[N - 1].
            const std::string key = "option " + std::to_string(m_options.size() + 1);
            const auto yes = m_context.questions.yesNo(key);
            if (!yes) {
                m_context.questions.unanswered = key;
                out.cancel = "a question left unanswered (" + key + ")";
                return;
            }
            const std::string label =
                m_languageIndex < texts.size() ? texts[m_languageIndex].utf8 : std::string();
            m_options.push_back(*yes);
            out.entry.options.push_back(std::to_string(m_options.size()) +
                                        (*yes ? " yes " : " no ") + label);
        }
        return;
    }
    // Stands after the Options branch, so an Options record neither gets skipped nor uses up the
    // skip. Records in inactive arms do not reach this point and leave it pending too.
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    std::optional<PhonePath> path;
    // A component's destination is not resolved, as its contents are planned as a package of their
    // own.
    if (!r.destination.utf8.empty() && r.fileType != FileType::Component) {
        path = phonePath(r.destination.utf8, m_drive);
        if (!path) {
            out.damage = "\"" + r.destination.utf8 + "\": a destination the phone cannot hold";
            return;
        }
    }
    phone::InstallFile check;
    check.target = path ? path->text() : std::string();
    switch (r.fileType) {
    case FileType::Text: {
        showText(body(r, out), out.lines);
        // Texts that merely continue ask nothing and take no number from nextText().
        if (r.details != sis::kTextContinue) {
            const std::string key = "text " + std::to_string(m_context.questions.nextText());
            const auto yes = m_context.questions.yesNo(key);
            if (!yes) {
                m_context.questions.unanswered = key;
                out.cancel = "a question left unanswered (" + key + ")";
            } else if (!*yes && r.details == sis::kTextSkip) {
                // No to a skip text drops the next record and goes on; no to another asking text
                // cancels the installation.
                out.lines.push_back("Answered no: the next file is skipped");
                m_skipNext = true;
            } else if (!*yes) {
                out.cancel = "the user answered no to a text it showed";
            }
        }
        return;
    }
    // No data is read here: the file is one the program makes later, so the check gets it without
    // data and uninstall gets its path to remove.
    case FileType::Null:
        if (path) {
            out.entry.removedAtUninstall.push_back(path->text());
        }
        check.hasData = false;
        check.createdByProgram = true;
        out.input.files.push_back(check);
        return;
    case FileType::Component: {
        // The outermost planner has level 1, so levels 1 to 7 may open a component and level 8
        // refuses it.
        if (m_level >= kMaxEmbedding) {
            out.damage =
                "packages embedded deeper than " + std::to_string(kMaxEmbedding) + " levels";
            return;
        }
        const std::vector<std::uint8_t> bytes = body(r, out);
        if (!out.damage.empty()) {
            return;
        }
        sis::MemoryByteSource inner(bytes);
        const sis::ReadResult read = sis::readPackage(inner, 1);
        if (!read.ok) {
            out.damage = "the embedded package " + hex8(r.details) + ": " + read.error;
            return;
        }
        // The nested planner refers to the locals read.package and inner, so it has to finish
        // within this scope. It starts with no options of its own answered, and its damage or
        // cancellation stays in its own Candidate.
        out.embedded.push_back(Release6Planner(read.package, inner, m_context, m_level + 1).plan());
        out.entry.embedded.push_back(read.package.header.uid1);
        return;
    }
    default:
        break;
    }
    std::vector<std::uint8_t> bytes = body(r, out);
    if (!out.damage.empty()) {
        return;
    }
    check.image = phone::readImageFacts(bytes.data(), bytes.size());
    out.input.files.push_back(check);
    if (r.fileType == FileType::Run && path) {
        // The low byte alone says when to run. With kRunBoth the path lands in both lists; in each
        // case the file is also installed below.
        const std::uint32_t when = r.details & 0xFF;
        if (when == sis::kRunInstall || when == sis::kRunBoth) {
            out.lines.push_back("Runs on install: " + path->text());
            out.entry.ran.push_back(path->text());
        }
        if (when == sis::kRunRemove || when == sis::kRunBoth) {
            out.entry.runAtUninstall.push_back(path->text());
        }
    }
    if (path) {
        out.entry.files.push_back(path->text());
        // The bytes are moved away, so this has to stay after readImageFacts(), which still needs
        // them.
        out.files.push_back({*path, std::move(bytes)});
    }
}

// State of one open If. For If false, ElseIf true, Else: the frame starts {true, false, false},
// becomes active and taken at ElseIf, and Else then stays inactive because an arm was taken.
// Inside an inactive arm outer is false and no arm can open.
struct Frame {
    bool outer = true; // the arms of the frame's condition are reached at all
    bool taken = false;
    bool active = true;
};

Candidate Release6Planner::plan() {
    Candidate out;
    Entry& e = out.entry;
    const decoded::Header& h = m_package.header;
    e.uid = h.uid1;
    e.symbian9 = false;
    e.major = h.major;
    e.minor = h.minor;
    e.build = static_cast<std::int32_t>(h.build);
    static const char* const kTypes[] = {"SA", "SY", "SO", "SC", "SP", "SU"};
    e.type = h.type < 6 ? kTypes[h.type] : std::to_string(h.type);
    // Patch and upgrade keep their own kind for the rest of the planning; every other stored type
    // counts as SA, while e.type still shows the stored one.
    out.type = h.type == static_cast<std::uint16_t>(sis::PackageType::Patch)     ? phone::kTypeSP
               : h.type == static_cast<std::uint16_t>(sis::PackageType::Upgrade) ? phone::kTypePU
                                                                                 : phone::kTypeSA;
    std::vector<std::uint32_t> languages(m_package.languages.begin(), m_package.languages.end());
    // Language and drive must be settled before the records, since eval(), record() and body() all
    // depend on them.
    m_languageIndex = chooseLanguage(languages, m_context);
    m_language = m_languageIndex < languages.size() ? languages[m_languageIndex] : 1;
    e.language = m_language;
    e.name = m_languageIndex < m_package.names.size() ? m_package.names[m_languageIndex].utf8
                                                      : std::string();
    m_drive = chooseDrive(m_context);
    e.drive = m_drive;
    // The install check's description; the files are those the install chooses, below.
    out.input = phone::describePackage(m_source, m_package);
    out.input.files.clear();
    for (const decoded::Requisite& q : m_package.requisites) {
        Requirement r;
        r.uid = q.uid;
        r.name = m_languageIndex < q.names.size() ? q.names[m_languageIndex].utf8 : std::string();
        r.fromMajor = q.major;
        r.fromMinor = q.minor;
        r.fromBuild = static_cast<std::int32_t>(q.build);
        out.needs.push_back(r);
    }
    // Install order is the reverse of the stored one.
    std::vector<Frame> frames{Frame{}};
    for (auto it = m_package.records.rbegin(); it != m_package.records.rend(); ++it) {
        // The first damage or cancellation ends the walk; what was gathered before it stays in the
        // Candidate.
        if (!out.damage.empty() || !out.cancel.empty()) {
            break;
        }
        const decoded::Record& r = *it;
        // The push_back under If can move the frames and leave this reference dangling, so that
        // case copies what it needs first and continues without touching top again.
        Frame& top = frames.back();
        switch (r.type) {
        case RecordType::If: {
            const bool reach = top.active;
            const bool yes = reach && eval(r.condition, 0) != 0;
            frames.push_back({reach, yes, yes});
            continue;
        }
        case RecordType::ElseIf:
            top.active = top.outer && !top.taken && eval(r.condition, 0) != 0;
            top.taken = top.taken || top.active;
            continue;
        case RecordType::Else:
            top.active = top.outer && !top.taken;
            top.taken = true;
            continue;
        case RecordType::EndIf:
            // The bottom frame stays even after a surplus EndIf, so frames.back() is valid for
            // every record.
            if (frames.size() > 1) {
                frames.pop_back();
            }
            continue;
        default:
            break;
        }
        if (top.active) {
            record(r, out);
        }
    }
    return out;
}

} // namespace

Candidate planRelease6(const decoded::Package& package, sis::ByteSource& source, Context& context) {
    return Release6Planner(package, source, context, 1).plan();
}

} // namespace bw::install
