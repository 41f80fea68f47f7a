// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/plan.h"
#include "packager/install/textlines.h"
#include "packager/phone/packagefacts.h"
#include "text/encoding.h"

#include <algorithm>

namespace bw::install {

namespace {

// The stored values of the controller (the writer's model names them too, in types the
// reader's cannot sit beside).
using ExprOp = sis9::Operator;
// A variable with this number gives the chosen language; other numbers are looked up in the
// profile's hardware values.
constexpr std::int32_t kVarLanguage = 0x1000;
// Operations are compared for equality, unlike the run and text options below, which are bits
// tested with a mask.
constexpr std::uint32_t kOpRun = 2, kOpText = 4, kOpNull = 8;
constexpr std::uint32_t kRunInstall = 0x2, kRunRemove = 0x4;
// A text with none of these bits is shown without a question.
constexpr std::uint32_t kTextSkip = 0x400, kTextAbort = 0x800, kTextExit = 0x1000;

// Beyond the limits the reader keeps: a file body held in memory.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} * 1024 * 1024;

// Plans one controller of a Symbian 9 package. plan() fills the entry, the requirements and the
// trust verdict, asks the options, then hands the install block to block(). That recurses through
// the arms whose conditions hold and passes files to file(), which reads data through body(). An
// embedded controller gets a planner of its own: package, source and context are shared, while
// options, language, drive and pending skip are separate. Like the release 6 planner, an object is
// good for one plan() call.
class Sis9Planner {
public:
    Sis9Planner(const sis9::Package& package, sis::ByteSource& source, Context& context)
        : m_package(package), m_source(source), m_context(context) {}

    Candidate plan(const sis9::Controller& c);

private:
    std::int64_t eval(const sis9::Expression& e, int depth);
    bool test(const sis9::Expression& e) { return eval(e, 0) != 0; }
    void block(const sis9::InstallBlock& b, Candidate& out, std::uint32_t& conditions);
    void file(const sis9::FileDescription& f, Candidate& out);
    std::vector<std::uint8_t> body(const sis9::FileDescription& f, Candidate& out);

    const sis9::Package& m_package;
    sis::ByteSource& m_source;
    Context& m_context;
    // Null until plan() sets it; body() dereferences it, so no file may be handled earlier.
    const sis9::Controller* m_controller = nullptr;
    // Answers in the controller's order: option N is at index N - 1.
    std::vector<bool> m_options;
    std::uint32_t m_language = 1;
    char m_drive = 'c';
    bool m_skipNext = false;
};

// Works as the release 6 evaluator does: 0 is false, and an operand that is absent or nested below
// depth 256 counts as 0.
std::int64_t Sis9Planner::eval(const sis9::Expression& e, int depth) {
    const auto arg = [&](std::size_t i) -> std::int64_t {
        return i < e.operands.size() && depth < 256 ? eval(e.operands[i], depth + 1) : 0;
    };
    // A string may stand on the node itself or on its first operand; with neither, the text is
    // empty.
    const auto text = [&]() -> std::string {
        if (e.text) {
            return *e.text;
        }
        return !e.operands.empty() && e.operands[0].text ? *e.operands[0].text : std::string();
    };
    switch (static_cast<ExprOp>(e.op)) {
    case ExprOp::Equal:
        return arg(0) == arg(1);
    case ExprOp::NotEqual:
        return arg(0) != arg(1);
    case ExprOp::Greater:
        return arg(0) > arg(1);
    case ExprOp::Less:
        return arg(0) < arg(1);
    case ExprOp::GreaterEqual:
        return arg(0) >= arg(1);
    case ExprOp::LessEqual:
        return arg(0) <= arg(1);
    case ExprOp::And:
        return arg(0) != 0 && arg(1) != 0;
    case ExprOp::Or:
        return arg(0) != 0 || arg(1) != 0;
    case ExprOp::Not:
        return arg(0) == 0;
    case ExprOp::Exists: {
        const auto path = phonePath(text(), m_drive);
        return path && m_context.state.exists(*path);
    }
    case ExprOp::Package: {
        // The operand is a package UID, and the test holds when the phone's state knows a base for
        // it.
        const auto uid = static_cast<std::uint32_t>(arg(0));
        return !m_context.state.baseOf(uid).empty();
    }
    case ExprOp::Option:
        // The value is signed, so it is tested for at least 1 before the cast and the subtraction.
        // With three options, 2 reads m_options[1], while 0 and 4 give 0.
        return e.value >= 1 && static_cast<std::size_t>(e.value) <= m_options.size() &&
               m_options[static_cast<std::size_t>(e.value) - 1];
    case ExprOp::Variable: {
        if (e.value == kVarLanguage) {
            return m_language;
        }
        const auto& hal = m_context.session.profile.hal;
        // The map is keyed by unsigned numbers, hence the cast; an attribute the profile lacks
        // reads as 0.
        const auto it = hal.find(static_cast<std::uint32_t>(e.value));
        return it == hal.end() ? 0 : it->second;
    }
    case ExprOp::Number:
        return e.value;
    default: // strings, application properties: the phone's registry holds none here
        return 0;
    }
}

// Finds the data that belongs to this controller's file and collects it in memory. After a failed
// read the bytes may be partial, so callers have to go by out.damage rather than by the size of
// the result.
std::vector<std::uint8_t> Sis9Planner::body(const sis9::FileDescription& f, Candidate& out) {
    std::vector<std::uint8_t> bytes;
    const sis9::StoredFile* stored = sis9::storedFile(m_package, *m_controller, f);
    if (stored == nullptr) {
        out.damage = "\"" + f.target + "\": the package holds no data for it";
        return bytes;
    }
    // Checked on the declared size before streaming, so an oversized file is refused before any of
    // it is collected.
    if (stored->uncompressed > kMaxFileBytes) {
        out.damage = "\"" + f.target + "\": larger than the installer takes";
        return bytes;
    }
    const std::string fault =
        sis9::streamFile(m_source, *stored, [&](const std::uint8_t* data, std::size_t size) {
            bytes.insert(bytes.end(), data, data + size);
            return true;
        });
    if (!fault.empty()) {
        out.damage = fault;
    }
    return bytes;
}

// Handles one file description in a fixed order: pending skip, destination, text with its
// question, then one of three ends. A null file is recorded without data, a preinstalled one is
// recorded as already in place, and the rest is read, checked and queued for installation.
void Sis9Planner::file(const sis9::FileDescription& f, Candidate& out) {
    // The skip is used up by whichever file comes next, even one in a later block or in an arm
    // that opens afterwards.
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    // For these two package types the files are already on the phone, so their data is not read.
    const bool preinstalled = out.type == phone::kTypePA || out.type == phone::kTypePP;
    const bool shown = f.operation == kOpText;
    const bool isNull = f.operation == kOpNull;
    std::optional<PhonePath> path;
    if (!f.target.empty()) {
        path = phonePath(f.target, m_drive);
        if (!path) {
            out.damage = "\"" + f.target + "\": a destination the phone cannot hold";
            return;
        }
    }
    if (shown) {
        showText(body(f, out), out.lines);
        // Keeps just the bits that ask something. The skip answer needs kTextSkip alone: 0x400
        // skips the next file on no, while 0xC00, skip and abort together, cancels.
        const std::uint32_t asks = f.options & (kTextSkip | kTextAbort | kTextExit);
        if (asks != 0) {
            const std::string key = "text " + std::to_string(m_context.questions.nextText());
            const auto yes = m_context.questions.yesNo(key);
            if (!yes) {
                m_context.questions.unanswered = key;
                out.cancel = "a question left unanswered (" + key + ")";
            } else if (!*yes && asks == kTextSkip) {
                out.lines.push_back("Answered no: the next file is skipped");
                m_skipNext = true;
            } else if (!*yes) {
                out.cancel = "the user answered no to a text it showed";
            }
        }
        // A text without a target is finished once shown; one with a target goes on below and is
        // installed like other files.
        if (!path) {
            return;
        }
    }
    phone::InstallFile check;
    // A target that is not empty has a path here, because a failed conversion returned above.
    check.target = f.target.empty() ? std::string() : path->text();
    if (f.capabilities) {
        for (std::size_t w = 0; w < f.capabilities->size() && w < 2; ++w) {
            // Joins two 32-bit words, the low one first: {0x1, 0x2} becomes 0x200000001. Widening
            // before the shift is needed, as shifting a 32-bit value by 32 is undefined, and the
            // limit of two words keeps the shift below 64.
            check.capabilities |= std::uint64_t{(*f.capabilities)[w]} << (32 * w);
        }
    }
    if (isNull) {
        check.hasData = false;
        check.createdByProgram = true;
        out.input.files.push_back(check);
        out.entry.removedAtUninstall.push_back(path ? path->text() : f.target);
        return;
    }
    if (preinstalled) {
        check.hasData = false;
        out.input.files.push_back(check);
        if (path) {
            out.preinstalled.push_back(*path);
            out.entry.files.push_back(path->text());
        }
        return;
    }
    std::vector<std::uint8_t> bytes = body(f, out);
    if (!out.damage.empty()) {
        return;
    }
    check.image = phone::readImageFacts(bytes.data(), bytes.size());
    out.input.files.push_back(check);
    if (f.operation == kOpRun) {
        // Without either bit the file runs at install. So 0 and 0x2 run at install, 0x4 at removal
        // only, and 0x6 at both.
        const bool atInstall = (f.options & kRunInstall) != 0 || (f.options & kRunRemove) == 0;
        const bool atRemove = (f.options & kRunRemove) != 0;
        const std::string named = path ? path->text() : f.target;
        if (atInstall) {
            out.lines.push_back("Runs on install: " + named);
            out.entry.ran.push_back(named);
        }
        if (atRemove) {
            out.entry.runAtUninstall.push_back(named);
        }
    }
    if (path) {
        out.entry.files.push_back(path->text());
        // Moves the bytes, so it has to come after the image check that reads them.
        out.files.push_back({*path, std::move(bytes)});
    }
}

// Works through one block: embedded controllers first, then files, then conditions. Conditions are
// therefore evaluated after this block's own files and their questions, and an arm is itself a
// block handled by recursion.
void Sis9Planner::block(const sis9::InstallBlock& b, Candidate& out, std::uint32_t& conditions) {
    for (const sis9::Controller& child : b.embedded) {
        // The child's result, including its damage or cancellation, stays in its own Candidate.
        out.embedded.push_back(planSis9(m_package, child, m_source, m_context));
        out.entry.embedded.push_back(child.uid);
    }
    for (const sis9::FileDescription& f : b.files) {
        if (!out.damage.empty() || !out.cancel.empty()) {
            return;
        }
        file(f, out);
    }
    for (const sis9::IfBlock& i : b.ifs) {
        ++conditions;
        // At most one arm is used: the else-ifs are tested in order only when the If fails, and
        // the first that holds ends the search.
        if (test(i.condition)) {
            block(i.block, out, conditions);
            continue;
        }
        for (const sis9::ElseIfBlock& e : i.elseIfs) {
            if (test(e.condition)) {
                block(e.block, out, conditions);
                break;
            }
        }
    }
}

// Everything eval(), file() and body() read from the members is set here before block() runs:
// controller, language, drive and options.
Candidate Sis9Planner::plan(const sis9::Controller& c) {
    m_controller = &c;
    Candidate out;
    Entry& e = out.entry;
    e.uid = c.uid;
    e.symbian9 = true;
    e.uniqueVendor = c.uniqueVendor;
    e.major = c.version.major;
    e.minor = c.version.minor;
    e.build = c.version.build;
    out.type = c.installType;
    static const char* const kTypes[] = {"SA", "SP", "PU", "PA", "PP"};
    // The bound protects the table lookup; a type of 5 or more is shown as its number.
    e.type = c.installType < 5 ? kTypes[c.installType] : std::to_string(c.installType);
    e.removable = (c.installFlags & phone::kFlagNonRemovable) == 0;
    // One index serves all per-language lists of the controller. Where a list is too short, the
    // language falls back to 1 and names, vendor and labels to an empty string.
    const std::size_t language = chooseLanguage(c.languages, m_context);
    m_language = language < c.languages.size() ? c.languages[language] : 1;
    e.language = m_language;
    e.name = language < c.names.size() ? c.names[language] : std::string();
    e.vendor = language < c.vendors.size() ? c.vendors[language] : std::string();
    m_drive = chooseDrive(m_context);
    e.drive = m_drive;

    // The install check's description of the package; the phone judges the files it installs
    // (below) and each embedded package on its own signature.
    sis9::Package alone = m_package;
    // describePackage() takes a whole package, so a copy with this controller in place makes an
    // embedded one describe itself rather than the outermost, and leaves the caller's package
    // unchanged.
    alone.controller = c;
    phone::InstallInput& in = out.input;
    in = phone::describePackage(m_source, alone);
    // Cleared because file() adds the files actually chosen, and embedded controllers are reported
    // through out.embedded.
    in.files.clear();
    in.embedded.clear();
    // A signature is trusted when its chain ends in a root the phone holds.
    const auto& roots = m_context.session.profile.trustedRoots;
    const auto rooted = [&](const std::string& subject) {
        return std::find(roots.begin(), roots.end(), subject) != roots.end();
    };
    bool trusted = false;
    for (const sis9::SignatureChain& chain : c.chains) {
        // The last certificate may be the root itself, matched by subject, or one issued by a root
        // left out of the chain, matched by issuer. One matching chain is enough.
        trusted =
            trusted || (!chain.certificates.empty() && (rooted(chain.certificates.back().issuer) ||
                                                        rooted(chain.certificates.back().subject)));
    }
    // An unsigned package stays unsigned; for a signed one the profile's roots decide between
    // Chain and SelfSigned, replacing what describePackage() set.
    if (in.signing != phone::Signing::Unsigned) {
        in.signing = trusted ? phone::Signing::Chain : phone::Signing::SelfSigned;
    }
    out.trusted = in.signing == phone::Signing::Chain;
    // The flag counts only together with a trusted signature.
    out.romUpgrade = (c.installFlags & phone::kFlagRomUpgrade) != 0 && out.trusted;
    for (const sis9::Dependency& d : c.platforms) {
        out.platforms.push_back(d.uid);
    }
    for (const sis9::Dependency& d : c.packages) {
        Requirement r;
        r.uid = d.uid;
        r.name = language < d.names.size() ? d.names[language] : std::string();
        // A missing bound leaves the Requirement's default values in place, and either bound may
        // be given without the other.
        if (d.from) {
            r.fromMajor = d.from->major;
            r.fromMinor = d.from->minor;
            r.fromBuild = d.from->build;
        }
        if (d.to) {
            r.toMajor = d.to->major;
            r.toMinor = d.to->minor;
            r.toBuild = d.to->build;
        }
        out.needs.push_back(r);
    }

    for (std::size_t i = 0; i < c.options.size(); ++i) {
        const std::string key = "option " + std::to_string(i + 1);
        const auto& texts = c.options[i];
        const std::string label = language < texts.size() ? texts[language] : std::string();
        const auto yes = m_context.questions.yesNo(key);
        if (!yes) {
            m_context.questions.unanswered = key;
            out.cancel = "a question left unanswered (" + key + ")";
            // Ends before any file is planned, since the conditions in the install block may
            // depend on the missing answer.
            return out;
        }
        m_options.push_back(*yes);
        e.options.push_back(std::to_string(i + 1) + (*yes ? " yes " : " no ") + label);
    }
    std::uint32_t conditions = 0;
    block(c.install, out, conditions);
    return out;
}

} // namespace

Candidate planSis9(const sis9::Package& package, const sis9::Controller& controller,
                   sis::ByteSource& source, Context& context) {
    return Sis9Planner(package, source, context).plan(controller);
}

} // namespace bw::install
