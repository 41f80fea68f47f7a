// SPDX-License-Identifier: GPL-3.0-or-later
#include "packager/sis9/writer_check.h"

#include "packager/sis9/reader_controller.h"

namespace bw::sis9 {

// Runs the reader's own decoder over the bytes in memory, which must begin with a Controller
// field. The decoded controller is dropped; only the walker's fault text is passed on.
std::string unreadableController(const std::vector<std::uint8_t>& plain) {
    sis::MemoryByteSource source(plain);
    detail::Walker walker(source, "controller offset");
    detail::Span span{0, plain.size()};
    detail::Field field;
    Controller controller;
    if (!walker.expect(span, FieldType::Controller, field) ||
        !detail::decodeController(walker, field, 1, controller))
        return walker.fault();
    return {};
}

} // namespace bw::sis9
