// zelno job create FILE --image IMAGE [OPTIONS]: a production job; write --job FILE: the
// job's settings as if they had been given, once the job and its image are checked.
#include "cli/Command.h"

#include "base/Text.h"
#include "line/Job.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zelno::cli {

namespace {

// --image, job create's own option.
QString imageOf(const Options &o)
{
    // Empty when the option was not given, which refuseJobOptions uses as its test.
    return o.values.value(QStringLiteral("--image"));
}

// Works on a copy, so the options and the output mode of the first parse are kept and only the
// error fields change.
Parsed refused(const Parsed &parsed, const QString &error, bool hint)
{
    Parsed out = parsed;
    out.kind = Parsed::Kind::Error;
    out.error = error;
    out.hint = hint;
    return out;
}

} // namespace

// Turns the job's entries back into arguments and parses them together with the user's own, so
// that a job's values pass the same checks as typed ones.
Parsed withJob(const QStringList &args, const Parsed &parsed)
{
    const Options &o = parsed.options;
    line::Job job;
    const QStringList problems = line::readJob(o.job, job);
    // RunContext::error puts "zelno: " before the first line only; the separator gives each
    // further problem the same start.
    if (!problems.isEmpty())
        return refused(parsed, problems.join(QStringLiteral("\nzelno: ")), false);
    QStringList jobArgs;
    for (const line::JobEntry &e : job.entries) {
        const QString option = QStringLiteral("--") + e.key;
        // The image is the FILE argument and no option, so it is left out here and appended last.
        if (e.key == QLatin1String("image")) {
            if (!o.file.isEmpty())
                return refused(parsed, QStringLiteral("the image is set by the job %1 (line %2): give no FILE beside --job")
                                           .arg(o.job)
                                           .arg(e.line),
                               true);
            continue;
        }
        // Comes before the skip below, so an option that the job sets is refused even when the
        // job's own value is not passed on.
        if (o.given.contains(option))
            return refused(parsed, QStringLiteral("%1 is set by the job %2 (line %3) and cannot be given beside --job")
                                       .arg(option, o.job)
                                       .arg(e.line),
                           true);
        if (e.key == QLatin1String("image-sha256") || (e.key == QLatin1String("serial") && !line::jobLine(job).serial))
            continue;
        // "bank = 512K-1" becomes --bank=512K-1; the equals sign keeps a value that begins with a
        // dash from looking like an option. A flag is passed bare when true, and "full = false"
        // adds nothing.
        if (!line::isJobFlagKey(e.key))
            jobArgs << option + QLatin1Char('=') + e.value;
        else if (line::jobFlagValue(e.value).value_or(false))
            jobArgs << option;
    }
    // Before any board call, before the board library is even loaded.
    if (const QString why = line::checkJobImage(job); !why.isEmpty())
        return refused(parsed, why, false);
    // The job's options go in front, since after a "--" typed by the user they would count as file
    // names. If there is none, one is added so that an image path beginning with a dash is still a
    // file.
    QStringList all = jobArgs + args;
    if (!args.contains(QStringLiteral("--")))
        all << QStringLiteral("--");
    all << job.line.image;
    Parsed out = parseArguments(all);
    out.json = parsed.json;
    return out;
}

namespace {

class JobCreate final : public CliCommand {
public:
    explicit JobCreate(RunContext &c) : c_(c) {}
    bool needsBoard() const override { return false; }
    Exit run(Session *) override;

private:
    RunContext &c_;
};

Exit JobCreate::run(Session *)
{
    const Options &o = c_.o;
    const QString target = o.file;
    if (QFileInfo::exists(target))
        throw CliError{Exit::Usage, QStringLiteral("the job %1 exists already: a job is not written over (remove it first)")
                                        .arg(target)};
    // The image must be one the job can write.
    Options asWrite = o;
    // In job create, FILE is the job itself and the image is in --image. The copy swaps them so
    // that readImageFile checks the image as a write would; it must outlive `image`, which holds
    // it by reference.
    asWrite.command = Command::Write;
    asWrite.file = imageOf(o);
    RunContext image(asWrite, c_.env);
    image.readImageFile();
    QString why;
    const QString sha = line::fileSha256(asWrite.file, why);
    if (sha.isEmpty())
        throw CliError{Exit::Usage, why};

    const QString folder = QFileInfo(target).absolutePath();
    // The user's paths count from the working directory, a job's from its own folder. For a job in
    // /jobs, the image /jobs/img/a.hex is kept as img/a.hex.
    const auto relative = [&](const QString &path) { return QDir(folder).relativeFilePath(QFileInfo(path).absoluteFilePath()); };
    const auto given = [&](const char *option) { return o.given.contains(QLatin1String(option)); };
    std::vector<line::JobEntry> entries;
    // The line number is 0 because these entries were not read from a file.
    const auto add = [&](const char *key, const QString &value) { entries.push_back({QLatin1String(key), value, 0}); };
    add("image", relative(asWrite.file));
    add("image-sha256", sha);
    if (o.bank)
        add("bank", QLatin1String(o.bank->name));
    if (o.port)
        add("port", hexPort(*o.port));
    for (const auto &[key, on] : {std::pair{"full", o.full}, std::pair{"no-verify", o.noVerify}, std::pair{"compat", o.compat}})
        if (on)
            add(key, QStringLiteral("true"));
    // maxDiffs has a value even when the user gave none, so the test is whether the option was
    // given.
    if (given("--max-diffs"))
        add("max-diffs", QString::number(o.maxDiffs));
    if (o.serialAt) {
        add("serial-at", hexAddress(*o.serialAt));
        add("serial-format", o.serialFormat.name());
        if (o.serialOverData)
            add("serial-over-data", QStringLiteral("true"));
        add("serial-file", relative(o.serialFile));
        if (o.serial)
            add("serial", QString::number(*o.serial));
        if (o.serialLast)
            add("serial-last", QString::number(*o.serialLast));
    }
    if (!o.log.isEmpty())
        add("log", relative(o.log));

    // What is written must read back as the same job.
    const QByteArray text = line::jobText(entries);
    line::Job check;
    if (const QStringList problems = line::parseJob(text, target, folder, check); !problems.isEmpty())
        throw CliError{Exit::Usage, problems.join(QStringLiteral("\nzelno: "))};
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves no
    // partial job under the target's name.
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw CliError{Exit::Usage, QStringLiteral("cannot write the job %1: %2").arg(target, f.errorString())};
    c_.data(QStringLiteral("wrote the job %1: image %2, SHA-256 %3").arg(target, asWrite.file, sha));
    return Exit::Ok;
}

// --image is named in the command's own line of --help.
constexpr OptionEntry kJobOwn[] = {
    {"--image", "IMAGE", nullptr, nullptr, nullptr, "--image needs a file name"},
};
const OptionSet kJobSets[] = {OptionSet{kJobOwn}};

} // namespace

// Declared outside the unnamed namespace: inside it, the name would mean a different object with
// internal linkage.
extern const CommandEntry kWriteCommand;

namespace {

// A job keeps what a write takes, except what belongs to one run.
Refusal refuseJobOptions(const Options &o)
{
    if (imageOf(o).isEmpty())
        return QStringLiteral("job create needs --image IMAGE, the image the job writes");
    for (const char *option : {"--repeat", "--wait", "--format", "--json", "--job"})
        if (o.given.contains(QLatin1String(option)))
            return QStringLiteral("%1 cannot be kept in a job").arg(QLatin1String(option));
    // Then the rules of write itself, so that a combination write refuses is not put into a job.
    return kWriteCommand.refuse(o);
}

} // namespace

extern const CommandEntry kJobCommand{
    "job", "create FILE --image IMAGE [OPTIONS]",
    "make the production job FILE (*.zjob): IMAGE, its SHA-256 and the\n"
    "write options given (paths kept from FILE's folder)",
    true, false,
    [](RunContext &c) -> std::unique_ptr<CliCommand> { return std::make_unique<JobCreate>(c); },
    kJobSets, refuseJobOptions, "create", &kWriteCommand};

} // namespace zelno::cli
