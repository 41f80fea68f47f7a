#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on an include that crosses a layer of the tree. Every library exports the whole root as
# its include folder, so the compiler would take an upward include; this check does not:
#   - Qt headers only in app/ (the window and its Qt services) and tests/app/;
#   - nothing below the front ends (app/, cli/) includes them (their tests and those of the
#     shipped files may);
#   - the package libraries (packager/) include only themselves, one way (programs over all the
#     others, phone over sign and format, script and sign over format, format over nothing of
#     the others), the text and file helpers, the standard library, zlib and, in packager/sign/
#     only, the crypto library;
#   - text/ includes only itself, fileio/ only itself and text/, each with the standard library;
#   - POSIX and Win32 headers (the list below) only in platform/ and fileio/{posix,win32}/.
#     The tests and the check tools in tools/ may name them: they set up what the product is
#     tested against.

# Reads the sources as text: quick, and no build is needed. Prints each crossing as
# "file:line: <header> or \"header\": why" and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

# The standard library's headers, C++ and the C ones in their C++ form.
std_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version "
std_headers="$(echo $std_headers)" # one space between names
std_headers=" $std_headers "

# The headers of one system (POSIX or Win32). sys/ is matched as a folder.
system_headers=" unistd.h fcntl.h dirent.h sched.h pthread.h poll.h spawn.h termios.h dlfcn.h
  pwd.h grp.h fnmatch.h glob.h libgen.h signal.h strings.h syslog.h semaphore.h aio.h mqueue.h
  netdb.h arpa/inet.h netinet/in.h windows.h winbase.h windef.h winnt.h winerror.h winuser.h
  winsock2.h ws2tcpip.h io.h direct.h process.h share.h shellapi.h shlobj.h shlwapi.h
  knownfolders.h objbase.h combaseapi.h aclapi.h sddl.h tlhelp32.h psapi.h userenv.h winioctl.h
  fileapi.h handleapi.h processthreadsapi.h synchapi.h "
system_headers="$(echo $system_headers)"
system_headers=" $system_headers "

failed=0
cross() {
    echo "$1:$2: $3: $4"
    failed=1
}

# Whether the quoted project include `inc` of a file in `layer` may be taken. The layers of the
# package libraries, lowest first; each may include itself and those named after it.
package_include_ok() {
    local file="$1" inc="$2"
    case "$inc" in
    text/* | fileio/* | boxwright/*) return 0 ;; # boxwright/: the generated version header
    esac
    case "$file" in
    # The programs' entry takes the wide command line on Windows (target bw_wide_main).
    packager/programs/*_main.cpp | packager/sign/*_main.cpp) [[ "$inc" == packager/* || "$inc" == platform/widemain.h ]] ;;
    packager/format/*) [[ "$inc" == packager/format/* ]] ;;
    packager/sis6/* | packager/sis9/*) [[ "$inc" == packager/format/* || "$inc" == packager/sis6/* || "$inc" == packager/sis9/* ]] ;;
    packager/script/*) [[ "$inc" == packager/script/* || "$inc" == packager/format/* || "$inc" == packager/sis6/* || "$inc" == packager/sis9/* ]] ;;
    packager/sign/*) [[ "$inc" == packager/sign/* || "$inc" == packager/format/* || "$inc" == packager/sis6/* || "$inc" == packager/sis9/* ]] ;;
    packager/phone/*) [[ "$inc" == packager/phone/* || "$inc" == packager/sign/* ||
        "$inc" == packager/format/* || "$inc" == packager/sis9/* ]] ;;
    *) [[ "$inc" == packager/* ]] ;;
    esac
}

check() {
    local file="$1" line="$2" kind="$3" inc="$4"
    local shown="\"$inc\""
    [ "$kind" = '<' ] && shown="<$inc>"
    # Qt: its module headers (QString, QtCore/...), the generated ui_ and moc files.
    if [[ "$inc" =~ ^Q[A-Za-z0-9]+$ || "$inc" =~ ^Qt[A-Za-z0-9]+/ || "$inc" =~ ^(ui|moc)_ ]]; then
        case "$file" in
        app/* | tests/app/*) ;;
        *) cross "$file" "$line" "$shown" "Qt outside app/" ;;
        esac
        return
    fi
    if [ "$kind" = '"' ] && [[ "$inc" == app/* || "$inc" == cli/* ]]; then
        case "$file" in
        # tests/packaging/ checks the shipped files (completion, manual) against the options.
        app/* | cli/* | tests/app/* | tests/cli/* | tests/packaging/*) ;;
        *) cross "$file" "$line" "$shown" "a front end included from below it" ;;
        esac
    fi
    if [ "$kind" = '<' ] && [[ "$system_headers" == *" $inc "* || "$inc" == sys/* ]]; then
        case "$file" in
        platform/* | fileio/posix/* | fileio/win32/* | tests/* | tools/*) ;;
        *) cross "$file" "$line" "$shown" "a system header outside platform/ and fileio/{posix,win32}/" ;;
        esac
        return
    fi
    case "$file" in
    packager/* | text/* | fileio/*) ;;
    *) return ;;
    esac
    if [ "$kind" = '<' ]; then
        [[ "$std_headers" == *" $inc "* ]] && return
        [[ "$file" == packager/* && "$inc" == zlib.h ]] && return
        [[ "$file" == packager/sign/* && "$inc" == gcrypt.h ]] && return
        [[ "$file" == fileio/posix/* || "$file" == fileio/win32/* ]] &&
            [[ "$system_headers" == *" $inc "* || "$inc" == sys/* ]] && return
        cross "$file" "$line" "$shown" "not the standard library, nor a library this layer uses"
        return
    fi
    [[ "$inc" == */* ]] || return 0 # beside the file itself
    case "$file" in
    packager/*) package_include_ok "$file" "$inc" ||
        cross "$file" "$line" "$shown" "above or beside the package layer of this file" ;;
    text/*) [[ "$inc" == text/* ]] || cross "$file" "$line" "$shown" "text/ includes only itself" ;;
    fileio/*) [[ "$inc" == fileio/* || "$inc" == text/* ]] ||
        cross "$file" "$line" "$shown" "fileio/ includes only itself and text/" ;;
    esac
}

# The tracked sources and the new ones git does not ignore.
while IFS=$'\t' read -r file line kind inc; do
    check "$file" "$line" "$kind" "$inc"
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    while IFS= read -r -d '' f; do [ -f "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 awk '
        match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+[>"]/) {
            text = substr($0, RSTART, RLENGTH)
            sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
            kind = substr(text, 1, 1)
            printf "%s\t%d\t%s\t%s\n", FILENAME, FNR, kind, substr(text, 2, length(text) - 2)
        }')

if [ "$failed" -ne 0 ]; then
    echo "layers: the includes above cross a layer (see CONTRIBUTING.md)" >&2
fi
exit "$failed"
