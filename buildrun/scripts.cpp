// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/scripts.h"

#include "settings/projectsettings.h"

namespace bw {

namespace {

// cmd expands %NAME% even between double quotes; a doubled % stands for itself.
std::string batchQuoted(std::string_view path) {
    std::string out = "\"";
    for (const char c : path) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out + "\"";
}

// Between single quotes the shell takes every character as it stands except the quote itself.
std::string shellQuoted(std::string_view path) {
    std::string out = "'";
    for (const char c : path) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

struct Words {
    std::string_view enterFolder;
    std::string_view remove;
    std::string_view copy;
    // Runs the rest of its line only when the line before succeeded.
    std::string_view ifDone;
    // Runs the rest of its line only when no folder (or link to one) stands at the path
    // between its two parts: a move would put the file inside it.
    std::string_view ifNoFolderBefore;
    std::string_view ifNoFolderAfter;
    std::string_view move;
    // Output of a command into a file, then appended to it.
    std::string_view outputTo;
    std::string_view outputAppendedTo;
    std::string_view lineEnd;
    // The builder's output as the deleting line names it: "RES.TXT", as the Windows script has
    // always spelled it where letter case does not count.
    std::string_view resName;
};

Words wordsOf(Dialect dialect) {
    if (dialect == Dialect::Windows) {
        return {"cd /d ",        "del ", "copy /y ", "if not errorlevel 1 ",
                "if not exist ", " ",    "move /y ", " > ",
                " >> ",          "\r\n", "RES.TXT"};
    }
    return {"cd ",  "rm -f -- ", "cp -- ", "test $? -eq 0 && ", "test ! -d ", " && ", "mv -f -- ",
            " 2> ", " 2>> ",     "\n",     kBuilderOutputName};
}

// cmd writes its errors to standard output as often as not; both streams go to the file.
std::string_view errorsToo(Dialect dialect) {
    return dialect == Dialect::Windows ? " 2>&1" : "";
}

std::string quoted(std::string_view path, Dialect dialect) {
    return dialect == Dialect::Windows ? batchQuoted(path) : shellQuoted(path);
}

} // namespace

char separatorOf(Dialect dialect) {
    return dialect == Dialect::Windows ? '\\' : '/';
}

std::string buildScriptName(Dialect dialect) {
    return dialect == Dialect::Windows ? "go.bat" : "go.sh";
}

std::string finishScriptName(Dialect dialect) {
    return dialect == Dialect::Windows ? "del.bat" : "del.sh";
}

std::string builderName(Dialect dialect) {
    return dialect == Dialect::Windows ? "makesis.exe" : "makesis";
}

std::string binFolderOf(const std::string& folder, Dialect dialect) {
    const char sep = separatorOf(dialect);
    return folder + sep + "bin" + sep;
}

std::string copyTemporaryName(const std::string& programName, const std::string& unique) {
    return "." + programName + ".sis." + unique + ".part";
}

std::string scriptQuoted(std::string_view text, Dialect dialect) {
    return quoted(text, dialect);
}

std::string_view ifLastSucceeded(Dialect dialect) {
    return wordsOf(dialect).ifDone;
}

std::string_view scriptLineEnd(Dialect dialect) {
    return wordsOf(dialect).lineEnd;
}

std::string buildScript(const std::string& workFolder, const std::string& programFolder,
                        Dialect dialect) {
    const Words w = wordsOf(dialect);
    const std::string bin = binFolderOf(workFolder, dialect);
    const std::string builder = binFolderOf(programFolder, dialect) + builderName(dialect);
    std::string text;
    text.append(w.enterFolder).append(quoted(bin, dialect)).append(w.lineEnd);
    text.append(quoted(builder, dialect))
        .append(" ")
        .append(quoted(bin + std::string(kPackageScriptName), dialect));
    text.append(" > ")
        .append(quoted(bin + std::string(kBuilderOutputName), dialect))
        .append(" 2>&1");
    text.append(w.lineEnd);
    return text;
}

std::string finishScript(const std::string& workFolder, const std::string& destPath,
                         const std::string& programName, const std::string& temporaryName,
                         Dialect dialect, std::string_view ending) {
    const Words w = wordsOf(dialect);
    const std::string bin = binFolderOf(workFolder, dialect);
    const std::string targetPath = packageTarget(destPath, programName, ending);
    const std::string target = quoted(targetPath, dialect);
    // cmd finds "NAME\*" only where NAME is a folder.
    const std::string folderTest =
        dialect == Dialect::Windows ? quoted(targetPath + "\\*", dialect) : target;
    const std::string temporary = quoted(destPath + temporaryName, dialect);
    const std::string copyOutput = quoted(bin + std::string(kCopyOutputName), dialect);
    std::string text;
    text.append(w.enterFolder).append(quoted(bin, dialect)).append(w.lineEnd);
    text.append(w.copy).append(quoted(bin + std::string(kBuiltPackageName), dialect));
    text.append(" ").append(temporary);
    text.append(w.outputTo).append(copyOutput).append(errorsToo(dialect)).append(w.lineEnd);
    text.append(w.ifDone).append(w.ifNoFolderBefore).append(folderTest).append(w.ifNoFolderAfter);
    text.append(w.move).append(temporary).append(" ").append(target);
    text.append(w.outputAppendedTo).append(copyOutput).append(errorsToo(dialect)).append(w.lineEnd);
    const std::string names[] = {std::string(w.resName),          "AboutInstaller.txt",
                                 std::string(kPackageScriptName), std::string(kBuiltPackageName),
                                 buildScriptName(dialect),        finishScriptName(dialect)};
    for (const std::string& name : names) {
        text.append(w.remove).append(quoted(bin + name, dialect)).append(w.lineEnd);
    }
    return text;
}

} // namespace bw
