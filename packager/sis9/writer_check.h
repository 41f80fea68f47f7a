// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The reader's judgement of a controller the writer made, apart from the writer's model (the
// two name some of the same things).
namespace bw::sis9 {

// Why the reader would refuse this plain Controller field (its limits of fields, depths and
// array lengths, with the controller offset); empty when it takes it.
std::string unreadableController(const std::vector<std::uint8_t>& plain);

} // namespace bw::sis9
