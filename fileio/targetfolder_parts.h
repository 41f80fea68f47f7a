// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// What the target folder's two implementations (one per system) share.
namespace bw::fileio::folder {

// The '/'-separated components of a path below the folder, empty ones included.
std::vector<std::string> components(const std::string& relative);

// The first `count` components, as the user sees them below the folder.
std::string shown(const std::filesystem::path& folder, const std::vector<std::string>& parts,
                  std::size_t count);

std::string reason(int error);

// Whether every component names something below the folder (no empty part, "." or "..").
bool validParts(const std::vector<std::string>& parts);

// How many temporary names a write tries before it gives up.
constexpr int kTemporaryNames = 100;

// Makes the target folder and its parents, adding each one made to `made`; returns the
// problem, or an empty string.
std::string makeFolder(const std::filesystem::path& folder,
                       std::vector<std::filesystem::path>& made);

} // namespace bw::fileio::folder
