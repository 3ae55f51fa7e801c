// A production job: a small text file (*.zjob) an engineer makes and an operator runs.
// Each line is `key = value`; the keys are the long options of `zelno write` without
// their dashes, plus `image`, `image-sha256` (the image file's hash when the job was
// made) and `serial-last` (the last number the station may give). `#` starts a comment
// line. Relative paths count from the job file's folder.
//
//     image = firmware.hex
//     image-sha256 = 3f1c...
//     bank = 512K-1
//     serial-at = 0x7FFF0
//     serial-file = next-serial.txt
//     serial = 1000
//     serial-last = 1999
//     log = boards.jsonl
#pragma once

#include "banks/Banks.h"
#include "line/ProductionLine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelno::line {

struct JobEntry {
    QString key;
    QString value;   // as written; a path made absolute from the job's folder
    int line = 0;
};

struct Job {
    QString path;                      // the job file, as given
    std::vector<JobEntry> entries;     // in the file's order
    QString imageSha256;               // lower-case hex
    std::optional<banks::Bank> bank;
    std::optional<int32_t> port;
    bool full = false;
    bool noVerify = false;
    bool compat = false;
    std::optional<int> maxDiffs;
    LineSettings line;                     // the image, the serial scheme and the log

    const JobEntry *entry(const QString &key) const;
    // The board's steps and settings, for a front end that shows them.
    QString serialScheme() const;
};

// The line the job runs. `serial` only while the serial file does not exist: the job
// keeps its first number for its first run.
LineSettings jobLine(const Job &job);

// Every key a job may hold, in the order a new job lists them.
const QStringList &jobKeys();
// Keys whose value is a file name, taken from the job's folder when relative.
bool isJobPathKey(const QString &key);
// Keys without a value on the command line: `true` or `false` in a job.
bool isJobFlagKey(const QString &key);
// A port as a user writes it (the option --port, the key port): hex, "0x" optional, one
// of the board's ports.
std::optional<int32_t> portNamed(const QString &text);
// A flag key's value: true, yes, false or no, in any case; none for anything else.
std::optional<bool> jobFlagValue(const QString &value);

// The job's text checked: every problem named as "FILE:LINE: what", in line order; none:
// `job` holds it. `folder`: where relative paths start.
QStringList parseJob(const QByteArray &text, const QString &path, const QString &folder, Job &job);
// The file read and parsed; a file that cannot be read is one problem.
QStringList readJob(const QString &path, Job &job);
// The image file against its hash: empty when it is the job's, else why not (naming the
// file and both hashes).
QString checkJobImage(const Job &job);

// The SHA-256 of a file's bytes; empty with `why` when it cannot be read.
QString fileSha256(const QString &path, QString &why);
// A job's text from its entries (values as they are to be written).
QByteArray jobText(const std::vector<JobEntry> &entries);

} // namespace zelno::line
