// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/install/phonestate.h"

#include "fileio/fileio.h"
#include "packager/install/textlines.h"
#include "text/encoding.h"
#include "text/phonename.h"

#include <cerrno>
#include <system_error>

namespace bw::install {

namespace fs = std::filesystem;

namespace {

// Added to the target's own name, so a new file is staged in the folder it will end up in and the
// later rename stays within one folder.
constexpr const char* kTemporarySuffix = ".sisinstall-new";
// A file that an install replaces or removes, until every new file is in place.
constexpr const char* kSetAsideSuffix = ".sisinstall-old";

// Succeeds only when every byte was taken and the flush worked. A failure may leave a partial file
// behind, which the caller has to remove.
bool writeNew(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove(path, ec); // a temporary left by a run that was stopped
    const fileio::File file(fileio::open(path, fileio::Mode::CreateNew));
    if (!file) {
        return false;
    }
    // An empty vector may hand over a null pointer, so fwrite is skipped for size 0 and the file
    // is simply left empty.
    const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    // The flush runs even after a short write. It brings out errors that buffering has hidden so
    // far, such as a full disk.
    return std::fflush(file.get()) == 0 && written;
}

} // namespace

std::string PhonePath::text() const {
    std::string out(1, drive);
    out += ":";
    for (const std::string& p : parts) {
        out += "\\" + p;
    }
    return out;
}

std::string PhonePath::key() const {
    return phone::caseKey(text());
}

// A drive of "!" stands for `bang`, which is not case-folded and so must already be a lower-case
// letter. With `bang` 'e', "!:\sys\a.exe" gives drive 'e' and the parts "sys" and "a.exe". Either
// slash separates parts.
std::optional<PhonePath> phonePath(const std::string& target, char bang) {
    if (target.size() < 4 || target[1] != ':' || (target[2] != '\\' && target[2] != '/')) {
        return std::nullopt;
    }
    PhonePath p;
    const char d = target[0] == '!' ? bang : phone::caseKey(target.substr(0, 1))[0];
    if (d < 'a' || d > 'z') {
        return std::nullopt;
    }
    p.drive = d;
    std::string part;
    // Runs one step past the end, where a made-up backslash closes the last part. A target that
    // ends in a slash therefore yields an empty part and is refused.
    for (std::size_t i = 3; i <= target.size(); ++i) {
        const char ch = i < target.size() ? target[i] : '\\';
        if (ch == '\\' || ch == '/') {
            // An empty part, "." and ".." are refused by the phone's own rule below.
            if (part.empty() || !phone::componentRefusal(part).empty()) {
                return std::nullopt;
            }
            p.parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!phone::lengthRefusal(p.text()).empty()) {
        return std::nullopt;
    }
    return p;
}

// Appends to `out` without clearing it, so pass an empty string. After a read error it may hold
// part of the file.
bool readWholeFile(const fs::path& path, std::string& out) {
    const fileio::File file(fileio::open(path, fileio::Mode::Read));
    if (!file) {
        return false;
    }
    char buffer[8192];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        out.append(buffer, got);
    }
    return std::ferror(file.get()) == 0;
}

std::string entryName(std::uint32_t uid) {
    return phone::caseKey(hex8(uid).substr(2));
}

std::string entryFileName(const std::string& name) {
    return name + ".txt";
}

// On an error the constructor returns early with the entries read so far and no owner index, so
// the object must not be used once `error` is set.
PhoneState::PhoneState(fs::path folder, std::string& error) : m_folder(std::move(folder)) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(m_folder / kRegistryFolder, ec)) {
        files.push_back(item.path());
    }
    if (ec) {
        error = sis::pathText(m_folder / kRegistryFolder) + ": " + ec.message();
        return;
    }
    for (const fs::path& path : files) {
        const std::string file = sis::pathText(path.filename());
        if (!file.ends_with(".txt")) {
            continue;
        }
        std::string text;
        const auto entry = readWholeFile(path, text) ? parseEntry(text) : std::nullopt;
        if (!entry) {
            error = sis::pathText(path) + ": not a registry entry";
            return;
        }
        // The key is the file name without its four-character ".txt", so it has to match what
        // entryName() or newPatchName() builds for lookups to find it.
        m_entries[file.substr(0, file.size() - 4)] = *entry;
    }
    indexOwners();
}

// Rebuilt from scratch, so files of dropped or replaced entries lose their owner. When two entries
// list the same file, the later name in map order wins: a patch "X-patch1" sorts after its base
// "X" and becomes the owner.
void PhoneState::indexOwners() {
    m_owners.clear();
    for (const auto& [name, entry] : m_entries) {
        for (const std::string& f : entry.files) {
            m_owners[phone::caseKey(f)] = name;
        }
    }
}

std::string PhoneState::baseOf(std::uint32_t uid) const {
    const std::string name = entryName(uid);
    return m_entries.count(name) != 0 ? name : std::string();
}

// The names come in text order, not by number: "-patch10" is listed before "-patch2".
std::vector<std::string> PhoneState::patchesOf(std::uint32_t uid) const {
    std::vector<std::string> out;
    const std::string prefix = entryName(uid) + "-patch";
    for (const auto& [name, entry] : m_entries) {
        if (name.starts_with(prefix)) {
            out.push_back(name);
        }
    }
    return out;
}

// Takes the lowest free number: with patch1 and patch3 present it returns patch2. Nothing is
// reserved, so a second call returns the same name until putEntry() has stored it.
std::string PhoneState::newPatchName(std::uint32_t uid) const {
    const std::string prefix = entryName(uid) + "-patch";
    for (int n = 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (m_entries.count(name) == 0) {
            return name;
        }
    }
}

std::string PhoneState::ownerOf(const PhonePath& path) const {
    const auto it = m_owners.find(path.key());
    return it == m_owners.end() ? std::string() : it->second;
}

// Follows the path one component at a time, preferring the exact spelling, then a name that
// differs only in case. If neither exists the given spelling is kept, and the components below it
// fall through the same way because there is no folder to list.
fs::path PhoneState::diskPath(const PhonePath& path) const {
    fs::path at = m_folder / std::string(1, path.drive);
    for (const std::string& part : path.parts) {
        const fs::path exact = at / sis::pathFromUtf8(part);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(exact, ec))) {
            at = exact;
            continue;
        }
        fs::path found = exact;
        const std::string wanted = phone::caseKey(part);
        for (const auto& item : fs::directory_iterator(at, ec)) {
            if (phone::caseKey(sis::pathText(item.path().filename())) == wanted) {
                found = item.path();
                break;
            }
        }
        at = found;
    }
    return at;
}

bool PhoneState::exists(const PhonePath& path) const {
    // The plan outranks the disk: a file planned for writing exists already, and one planned for
    // removal is gone though it still lies there.
    const auto planned = m_files.find(path.key());
    if (planned != m_files.end()) {
        return planned->second.has_value();
    }
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(diskPath(path), ec));
}

bool PhoneState::hasDrive(char drive) const {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(m_folder / std::string(1, drive), ec));
}

// Changes the view at once, so later queries see the entry, and records it in m_registry for
// commit() to write.
void PhoneState::putEntry(const std::string& name, const Entry& entry) {
    m_entries[name] = entry;
    m_registry[name] = entry;
    indexOwners();
}

// Only the entry goes; its files stay until remove() is called for each. The empty value in
// m_registry tells commit() to delete the entry's file.
void PhoneState::dropEntry(const std::string& name) {
    m_entries.erase(name);
    m_registry[name] = std::nullopt;
    indexOwners();
}

// Keyed by the case-folded path, so a later write() or remove() of the same file in another
// spelling replaces this one.
void PhoneState::write(const PhonePath& path, std::vector<std::uint8_t> bytes) {
    m_files[path.key()] = std::move(bytes);
    m_paths[path.key()] = path;
}

void PhoneState::remove(const PhonePath& path) {
    m_files[path.key()] = std::nullopt;
    m_paths[path.key()] = path;
}

// Works in four phases: stage new files under temporary names, move old files aside, rename the
// new ones into place, then clean up. The plan is cleared only on success; after a failure it is
// still held here.
bool PhoneState::commit(std::string& error) {
    struct Step {
        fs::path target, temporary; // no temporary: the file goes
    };
    std::vector<Step> steps;
    std::vector<fs::path> madeFolders;
    const auto undo = [&] {
        std::error_code ec;
        for (const Step& s : steps) {
            if (!s.temporary.empty()) {
                fs::remove(s.temporary, ec);
            }
        }
        // Newest first, so that inner folders go before the ones that hold them.
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) {
            fs::remove(*it, ec); // only an empty folder goes
        }
        return false;
    };
    const auto stage = [&](const fs::path& target, const std::uint8_t* data, std::size_t size) {
        std::error_code ec;
        std::vector<fs::path> missing;
        // Collects the missing folders from the innermost outwards; the loop below creates them in
        // the opposite order, parents first.
        for (fs::path p = target.parent_path(); !p.empty() && !fs::exists(p, ec);
             p = p.parent_path()) {
            missing.push_back(p);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::create_directory(*it, ec)) {
                error = sis::pathText(*it) + ": " + ec.message();
                return false;
            }
            madeFolders.push_back(*it);
        }
        fs::path temporary = target;
        temporary += kTemporarySuffix;
        // Recorded before writing, so undo() also removes a temporary that was only partly
        // written.
        steps.push_back({target, temporary});
        if (!writeNew(temporary, data, size)) {
            error = sis::pathText(temporary) + ": " + std::generic_category().message(errno);
            return false;
        }
        return true;
    };
    for (const auto& [key, bytes] : m_files) {
        // Looked up after the earlier files were staged, so folders made for them count:
        // "c:\New\a" and "c:\new\b" end up in one folder.
        const fs::path target = diskPath(m_paths.at(key));
        if (!bytes) {
            steps.push_back({target, {}});
        } else if (!stage(target, bytes->data(), bytes->size())) {
            return undo();
        }
    }
    for (const auto& [name, entry] : m_registry) {
        const fs::path target = m_folder / kRegistryFolder / entryFileName(name);
        if (!entry) {
            steps.push_back({target, {}});
            continue;
        }
        const std::string text = entryText(*entry);
        if (!stage(target, reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
            return undo();
        }
    }
    // Every file that goes or is replaced moves aside first, and comes back when a later step
    // fails: the folder is either wholly changed or as it was. A folder standing where a file
    // goes is the user's, and is never moved.
    struct Aside {
        fs::path target, kept;
    };
    std::vector<Aside> asides;
    std::vector<fs::path> placed;
    const auto restore = [&] {
        std::error_code ec;
        // New files leave first, to free the names that the old files take back.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            fs::remove(*it, ec);
        }
        for (auto it = asides.rbegin(); it != asides.rend(); ++it) {
            fs::rename(it->kept, it->target, ec);
        }
        return undo();
    };
    for (const Step& s : steps) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(s.target, ec);
        if (!fs::exists(status)) {
            continue;
        }
        if (fs::is_directory(status)) {
            error = sis::pathText(s.target) + ": " + std::generic_category().message(EISDIR);
            return restore();
        }
        fs::path kept = s.target;
        kept += kSetAsideSuffix;
        fs::remove(kept, ec); // one left by a run that was stopped
        fs::rename(s.target, kept, ec);
        if (ec) {
            error = sis::pathText(s.target) + ": " + ec.message();
            return restore();
        }
        asides.push_back({s.target, kept});
    }
    // Every old file has been moved out of the way by now, so these renames land on free names.
    for (const Step& s : steps) {
        if (s.temporary.empty()) {
            continue;
        }
        std::error_code ec;
        fs::rename(s.temporary, s.target, ec);
        if (ec) {
            error = sis::pathText(s.target) + ": " + ec.message();
            return restore();
        }
        placed.push_back(s.target);
    }
    // The change is final from here on, and failures in the cleanup are not reported. The old
    // files must go before the next loop, as a file set aside would keep its folder from being
    // empty.
    for (const Aside& a : asides) {
        std::error_code ec;
        fs::remove(a.kept, ec);
    }
    for (const Step& s : steps) {
        if (!s.temporary.empty()) {
            continue;
        }
        // The folders a removed file leaves empty go too, up to the drive's.
        std::error_code ec;
        // After c/sys/bin/a.exe is removed, bin and then sys go if empty; the walk stops at c,
        // whose parent is the phone folder. It also ends at the first folder that is not empty or
        // cannot be checked or removed.
        for (fs::path p = s.target.parent_path();
             !ec && p.has_parent_path() && p.parent_path() != m_folder &&
             p != m_folder / kRegistryFolder && fs::is_empty(p, ec);
             p = p.parent_path()) {
            fs::remove(p, ec);
        }
    }
    m_files.clear();
    m_paths.clear();
    m_registry.clear();
    return true;
}

} // namespace bw::install
