// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/direnum.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bw::testsupport {

// A folder tree in memory, keyed by the exact search text a walk opens (folder, separator,
// pattern: "/p/sub/*"), so that a test sees each search the walk builds; a doubled separator
// is kept as it stands. Records every search it was asked for, found or not.
class FakeDirs final : public DirectoryEnumerator {
public:
    FakeDirs() = default;
    explicit FakeDirs(std::map<std::string, std::vector<DirEntry>> tree)
        : searches(std::move(tree)) {}

    std::unique_ptr<DirectoryEnumeration> open(const std::string& searchText) override {
        opened.push_back(searchText);
        const auto found = searches.find(searchText);
        if (found == searches.end()) {
            return nullptr;
        }
        return std::make_unique<Listing>(found->second);
    }

    std::map<std::string, std::vector<DirEntry>> searches;
    std::vector<std::string> opened;

private:
    // Delivers a copy, so that a test may change the tree while a walk is under way.
    class Listing final : public DirectoryEnumeration {
    public:
        explicit Listing(std::vector<DirEntry> entries) : m_entries(std::move(entries)) {}
        std::optional<DirEntry> next() override {
            if (m_next >= m_entries.size()) {
                return std::nullopt;
            }
            return m_entries[m_next++];
        }

    private:
        std::vector<DirEntry> m_entries;
        std::size_t m_next = 0;
    };
};

} // namespace bw::testsupport
