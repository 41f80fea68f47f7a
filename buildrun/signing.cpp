// SPDX-License-Identifier: GPL-3.0-or-later
#include "buildrun/signing.h"

#include "buildrun/textfile.h"
#include "platform/files.h"

namespace bw {

// Settles which certificate and key sign a package, then writes the script that builds and signs
// it. The plan from signingPlanFor carries that choice into signingBuildScript; its
// passphraseOnInput stays false here and must be set before the script is composed if the key
// needs a passphrase. A certificate or key given alone is ignored in favour of the made pair.
SigningPlan signingPlanFor(const ProjectSettings& s, const std::string& stateFolder,
                           char separator) {
    SigningPlan plan;
    plan.vendor = s.Vendor;
    if (!s.CertificatePath.empty() && !s.KeyPath.empty()) {
        plan.certificate = s.CertificatePath;
        plan.key = s.KeyPath;
        return plan;
    }
    plan.certificate = stateFolder + separator + std::string(kMadeCertificateName);
    plan.key = stateFolder + separator + std::string(kMadeKeyName);
    plan.make = platform::entryKind(plan.certificate) == platform::EntryKind::Nothing;
    return plan;
}

bool keyNeedsPassphrase(const std::string& path) {
    const FileText key = readWholeFile(path);
    // Matches both PEM forms: "BEGIN ENCRYPTED PRIVATE KEY" and the older "Proc-Type: 4,ENCRYPTED"
    // header.
    return key.ok && key.text.find("ENCRYPTED") != std::string::npos;
}

std::string signerName(Dialect dialect) {
    return dialect == Dialect::Windows ? "signsis.exe" : "signsis";
}

std::string signingBuildScript(const std::string& workFolder, const std::string& programFolder,
                               const SigningPlan& plan, Dialect dialect) {
    const std::string bin = binFolderOf(workFolder, dialect);
    const std::string signer =
        scriptQuoted(binFolderOf(programFolder, dialect) + signerName(dialect), dialect);
    // Appends, because buildScript's own line has already put the builder's output in this file.
    const std::string output =
        " >> " + scriptQuoted(bin + std::string(kBuilderOutputName), dialect) + " 2>&1";
    const std::string cert = scriptQuoted(plan.certificate, dialect);
    const std::string key = scriptQuoted(plan.key, dialect);
    std::string text = buildScript(workFolder, programFolder, dialect);
    if (plan.make) {
        text.append(ifLastSucceeded(dialect)).append(signer).append(" --make-cert ");
        text.append(cert).append(" ").append(key).append(" --cn ");
        text.append(scriptQuoted(plan.vendor, dialect));
        text.append(" --valid-from ").append(kMadeCertificateFrom);
        text.append(" --valid-to ").append(kMadeCertificateTo);
        text.append(output).append(scriptLineEnd(dialect));
    }
    const std::string built = scriptQuoted(bin + std::string(kBuiltPackageName), dialect);
    // A failure carries down the chain: when the builder fails, the skipped certificate line still
    // leaves a failed status, so signing is skipped too.
    text.append(ifLastSucceeded(dialect)).append(signer).append(" ");
    if (plan.passphraseOnInput) {
        text.append("--passphrase-fd 0 ");
    }
    // Input and output are the same file, so finishScript copies the signed package under the
    // usual name.
    text.append(built).append(" ").append(built).append(" ");
    text.append(cert).append(" ").append(key);
    text.append(output).append(scriptLineEnd(dialect));
    return text;
}

} // namespace bw
