// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of the command line into the options as given.
#include "cli/options.h"

#include "cli/optiontext.h"

#include <array>
#include <string_view>

namespace bw::cli {

namespace {

// Reads the arguments in one pass from left to right, driven by a table that ties each option's
// spelling to a member of Arguments. The loop writes through that member pointer, so a new option
// needs a field and a row but no new branch. Values are stored as raw text; settingsFrom judges
// them later. The first error ends the pass and leaves the fields read so far in place, so `error`
// has to be looked at before `args`.
struct OptionDef {
    std::string_view name;
    std::optional<std::string> Arguments::*value = nullptr; // options with a value
    bool Arguments::*flag = nullptr;                        // switches
};

// Each row sets exactly one of the two pointers: the parser follows `value` without a null check
// once `flag` is null.
constexpr std::array kOptions{
    OptionDef{"--project", &Arguments::project},
    OptionDef{"--dest", &Arguments::dest},
    OptionDef{"--name", &Arguments::name},
    OptionDef{"--uid", &Arguments::uid},
    OptionDef{"--version", &Arguments::version},
    OptionDef{"--minor", &Arguments::minor},
    OptionDef{"--language", &Arguments::language},
    OptionDef{"--popup", &Arguments::popup},
    OptionDef{"--popup-mode", &Arguments::popupMode},
    OptionDef{"--drive", &Arguments::drive},
    OptionDef{"--vendor", &Arguments::vendor},
    OptionDef{"--cert", &Arguments::cert},
    OptionDef{"--key", &Arguments::key},
    OptionDef{"--passphrase-fd", &Arguments::passphraseFd},
    OptionDef{"--no-series60", nullptr, &Arguments::noSeries60},
    OptionDef{"--sis9", nullptr, &Arguments::sis9},
    OptionDef{"--sis6", nullptr, &Arguments::sis6},
    OptionDef{"--help", nullptr, &Arguments::help},
};

} // namespace

ParsedArguments parseArguments(const std::vector<std::string>& argv) {
    ParsedArguments result;
    // Has to come before the loop, where a lone "--version" would fail for want of a value.
    if (argv.size() == 1 && argv[0] == "--version") {
        result.args.showVersion = true;
        return result;
    }
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            result.error = "unexpected argument " + inQuotes(arg);
            return result;
        }
        // Only the first "=" splits: "--name=a=b" gives the value "a=b". Without one, substr takes
        // the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionDef* def = nullptr;
        for (const OptionDef& candidate : kOptions) {
            if (candidate.name == name) {
                def = &candidate;
            }
        }
        if (def == nullptr) {
            result.error = "unknown option " + name;
            return result;
        }
        if (def->flag != nullptr) {
            if (equals != std::string::npos) {
                result.error = name + " takes no value";
                return result;
            }
            result.args.*(def->flag) = true;
            continue;
        }
        // "--popup=" stores an empty string, which still counts as given.
        if (equals != std::string::npos) {
            result.args.*(def->value) = arg.substr(equals + 1);
        } else if (i + 1 < argv.size()) {
            // The next argument is taken even when it looks like an option: "--name --help" names
            // the package "--help" and leaves `help` false.
            result.args.*(def->value) = argv[++i];
        } else {
            result.error = name + " needs a value";
            return result;
        }
    }
    if (!result.args.help && !result.args.project) {
        result.error = "--project is required";
    }
    return result;
}

} // namespace bw::cli
