# SPDX-License-Identifier: GPL-3.0-or-later
# The version of every program comes from project(VERSION), through one generated header
# included as "boxwright/version.h". bw_flags carries its folder, so every target sees it.
set(BW_VERSION "${PROJECT_VERSION}") # for the files configured with @BW_VERSION@
set(BW_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/cmake/version.h.in" "${BW_GENERATED_DIR}/boxwright/version.h" @ONLY)
target_include_directories(bw_flags INTERFACE "${BW_GENERATED_DIR}")
