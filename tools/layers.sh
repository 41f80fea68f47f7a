#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails on an include that crosses a layer of the tree. Every library exports the whole root as
# its include folder, so the compiler would take an upward include; this check does not:
#   - Qt headers only in app/ (the window and its Qt services) and tests/app/;
#   - nothing below the front ends (app/, cli/) includes them (their tests and those of the
#     shipped files may);
#   - the package libraries (packager/) include only themselves, one way (programs over all the
#     others, install over phone, sign and the two generations, phone over sign and the two
#     generations, script over the generations, sign over sis9/, sis6/ and sis9/ over format/,
#     format/ over nothing of the others), the text and file helpers, the standard library, zlib and, in packager/sign/ only, the crypto library;
#   - no file of one package generation (sis6/, script/sis6/, programs/sis6/; sis9/ and its
#     script and programs folders, sign/) includes the other's, and what both share (format/,
#     the script front end) includes neither;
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
    packager/sis6/*) [[ "$inc" == packager/sis6/* || "$inc" == packager/format/* ]] ;;
    packager/sis9/*) [[ "$inc" == packager/sis9/* || "$inc" == packager/format/* ]] ;;
    packager/script/*) [[ "$inc" =~ ^packager/(script|sis6|sis9|format)/ ]] ;;
    packager/sign/*) [[ "$inc" =~ ^packager/(sign|sis9|format)/ ]] ;;
    packager/phone/*) [[ "$inc" =~ ^packager/(phone|sign|sis6|sis9|format)/ ]] ;;
    packager/install/*) [[ "$inc" =~ ^packager/(install|phone|sign|sis6|sis9|format)/ ]] ;;
    *) [[ "$inc" == packager/* ]] ;;
    esac
}

# The package generation a file of packager/ belongs to: "sis6" (release 6) or "sis9" (Symbian
# OS 9, with the signing, which only it has); "shared" for what both use (format/ and the
# script front end beside the dialects' folders); "" for what stands above both: the
# programs' top, which dispatches to them, the phone's install check, which reads both, and
# the install into a phone folder over it.
generation_of() {
    case "$1" in
    packager/sis6/* | packager/script/sis6/* | packager/programs/sis6/*) echo sis6 ;;
    packager/sis9/* | packager/script/sis9/* | packager/programs/sis9/*) echo sis9 ;;
    packager/sign/*) echo sis9 ;;
    packager/format/* | packager/script/*) echo shared ;;
    *) echo "" ;;
    esac
}

# No file of one generation includes the other's, and the shared part includes neither.
generation_include_ok() {
    local from to
    from="$(generation_of "$1")"
    to="$(generation_of "$2")"
    [[ "$to" != sis6 && "$to" != sis9 ]] && return 0
    case "$from" in
    shared) return 1 ;;
    sis6 | sis9) [[ "$from" == "$to" ]] ;;
    *) return 0 ;;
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
    packager/*)
        if [[ "$inc" == packager/* ]] && ! generation_include_ok "$file" "$inc"; then
            if [ "$(generation_of "$file")" = shared ]; then
                cross "$file" "$line" "$shown" "the part both generations share includes neither"
            else
                cross "$file" "$line" "$shown" "one package generation includes the other's"
            fi
        elif ! package_include_ok "$file" "$inc"; then
            cross "$file" "$line" "$shown" "above or beside the package layer of this file"
        fi
        ;;
    text/*) [[ "$inc" == text/* ]] || cross "$file" "$line" "$shown" "text/ includes only itself" ;;
    fileio/*) [[ "$inc" == fileio/* || "$inc" == text/* ]] ||
        cross "$file" "$line" "$shown" "fileio/ includes only itself and text/" ;;
    esac
}

# --self-test: the package rules over a table of includes, each with what the check must say
# of it ("ok", or the start of the reason it gives), so that a rule that stops holding is seen.
if [ "${1:-}" = --self-test ]; then
    bad=0
    while read -r file inc want; do
        [ -z "$file" ] && continue
        got="$(check "$file" 1 '"' "$inc" | sed 's/^[^"]*"[^"]*": //')"
        [ -z "$got" ] && got=ok
        if [[ "$got" != "$want"* ]]; then
            echo "layers self-test: $file including $inc: wanted \"$want\", got \"$got\"" >&2
            bad=1
        fi
    done <<'CASES'
packager/sis9/reader.cpp packager/sis9/limits.h ok
packager/sis9/reader.cpp packager/format/bytes.h ok
packager/sis9/reader.cpp packager/sis6/reader.h one package generation
packager/sis6/writer.cpp packager/sis9/writer.h one package generation
packager/script/sis9/parser.cpp packager/script/sis6/parser.h one package generation
packager/script/sis9/parser.cpp packager/sis6/model.h one package generation
packager/script/sis6/parser.cpp packager/sis9/model.h one package generation
packager/script/sis6/parser.cpp packager/script/pkgtokens.h ok
packager/programs/sis9/sisinfo.cpp packager/programs/sis6/sisinfo.h one package generation
packager/programs/sis9/sisinfo.cpp packager/sign/der.h ok
packager/sign/signer.cpp packager/sis6/model.h one package generation
packager/phone/installcheck.cpp packager/sis9/reader.h ok
packager/phone/installcheck.cpp packager/sis6/reader.h ok
packager/install/plan_sis9.cpp packager/sis9/reader.h ok
packager/install/plan_release6.cpp packager/sis6/reader.h ok
packager/install/installer.cpp packager/phone/installcheck.h ok
packager/install/installer.cpp packager/script/pkglexer.h above or beside
packager/install/installer.cpp packager/programs/sisinfo.h above or beside
packager/phone/installcheck.cpp packager/install/installer.h above or beside
packager/programs/sisinstall.cpp packager/install/installer.h ok
packager/format/crc.cpp packager/sis6/format.h the part both generations share
packager/format/crc.cpp packager/sis9/limits.h the part both generations share
packager/script/pkgtokens.cpp packager/script/sis9/condition.h the part both generations share
packager/script/names.cpp packager/format/names.h ok
packager/programs/makesis.cpp packager/script/sis6/parser.h ok
packager/programs/makesis.cpp packager/programs/sis9/makesis.h ok
packager/sis6/reader.cpp packager/script/pkglexer.h above or beside
packager/format/crc.cpp packager/script/pkglexer.h above or beside
CASES
    [ "$bad" -eq 0 ] && echo "layers self-test: every case as wanted"
    exit "$bad"
fi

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
