#include "buildrun/scripts.h"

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
    std::string_view builder;
    std::string_view remove;
    std::string_view copy;
    std::string_view lineEnd;
    std::string_view resName;
};

Words wordsOf(Dialect dialect) {
    if (dialect == Dialect::Windows) {
        return {"cd /d ", "makesis.exe ", "del ", "copy ", "\r\n", "RES.TXT"};
    }
    return {"cd ", "./makesis ", "rm -f -- ", "cp -- ", "\n", "res.txt"};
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

std::string binFolderOf(const std::string& appPath, Dialect dialect) {
    const char sep = separatorOf(dialect);
    return appPath + sep + "bin" + sep;
}

std::string buildScript(const std::string& appPath, Dialect dialect) {
    const Words w = wordsOf(dialect);
    const std::string bin = binFolderOf(appPath, dialect);
    std::string text;
    text.append(w.enterFolder).append(quoted(bin, dialect)).append(w.lineEnd);
    text.append(w.builder).append(quoted(bin + "temp.pkg", dialect));
    text.append(" > ").append(quoted(bin + "res.txt", dialect)).append(" 2>&1");
    text.append(w.lineEnd);
    return text;
}

std::string finishScript(const std::string& appPath, const std::string& destPath,
                         const std::string& programName, Dialect dialect) {
    const Words w = wordsOf(dialect);
    const std::string bin = binFolderOf(appPath, dialect);
    const std::string target = quoted(destPath + programName + ".sis", dialect);
    std::string text;
    text.append(w.enterFolder).append(quoted(bin, dialect)).append(w.lineEnd);
    text.append(w.remove).append(target).append(w.lineEnd);
    text.append(w.copy).append(quoted(bin + "temp.sis", dialect));
    text.append(" ").append(target).append(w.lineEnd);
    const std::string names[] = {
        std::string(w.resName),   "AboutInstaller.txt",     "temp.pkg", "temp.sis",
        buildScriptName(dialect), finishScriptName(dialect)};
    for (const std::string& name : names) {
        text.append(w.remove).append(quoted(bin + name, dialect)).append(w.lineEnd);
    }
    return text;
}

} // namespace bw
