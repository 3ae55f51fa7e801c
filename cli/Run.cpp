#include "cli/Run.h"

#include "base/Text.h"
#include "board/BoardConnection.h"
#include "board/PortLock.h"
#include "board/Trace.h"
#include "cli/Command.h"

#include <QDir>

#include <memory>
#include <optional>

#ifndef ZELNO_VERSION
#define ZELNO_VERSION "unknown"
#endif

namespace zelno::cli {

namespace {

// The tables, the command's checks, the port locks, the driver, the command: the frame
// every command runs in.
class Runner {
public:
    Runner(const Options &o, Environment &env) : c_(o, env) {}
    int exec();

private:
    void loadTables();
    void claimPorts();
    board::ZelnoIO &boardIo();
    void startTrace();
    Exit onBoard(CliCommand &command);

    RunContext c_;
    std::optional<TerminalProgress> bar_;
    std::unique_ptr<board::ZelnoIO> ownIo_;
    std::unique_ptr<board::PortLocks> locks_;
    bool traceStarted_ = false;
};

void Runner::loadTables()
{
    // The built-in tables come first and Zelno.ini is loaded after them. Its messages are printed,
    // but printing one does not end the run.
    c_.tables.setBuiltIn();
    const QString path = QDir::toNativeSeparators(c_.env.programFolder + QStringLiteral("/Zelno.ini"));
    flashtable::loadIni(c_.tables, path, [this](const QString &message) {
        QString text = message;
        // Makes one message of several lines readable under one prefix: "a\r\nb\r\n" becomes "a",
        // then "b" on a new line indented by two blanks.
        text.remove(QLatin1Char('\r'));
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        c_.error(QStringLiteral("Zelno.ini: ") + text.replace(QLatin1Char('\n'), QStringLiteral("\n  ")));
    });
}

// Fails only when every port in question is held by someone else. Without --port each port is
// claimed as a test and released again, so one busy port does not stop the run while another is
// free.
void Runner::claimPorts()
{
    if (!c_.env.lockPorts)
        return;
    // Looked up only by a command that goes to a board: it may make the folder.
    const QString folder = board::PortLocks::defaultFolder();
    if (folder.isEmpty()) {
        c_.error(QStringLiteral("no folder for the port locks: the port is used without a lock"));
        return;
    }
    locks_ = std::make_unique<board::PortLocks>(folder);
    locks_->cannotLock = [this](int32_t port, const QString &why) {
        c_.error(QStringLiteral("%1: port %2 is used without a lock").arg(why, hexPort(port)));
    };
    // A port given is held for the whole run; of both, the search takes the board's own.
    const std::optional<int32_t> given = c_.o.port;
    const std::vector<int32_t> ports = given ? std::vector<int32_t>{*given} : board::kPorts;
    std::optional<int32_t> held;
    bool anyFree = false;
    for (const int32_t p : ports) {
        if (locks_->claim(p)) {
            anyFree = true;
            if (!given)
                locks_->release(p);
        } else if (!held) {
            held = p;
        }
    }
    // With no free port, held names the first one refused, and its holder goes into the message.
    if (!anyFree)
        throw CliError{Exit::PortInUse, board::portInUseText(*held, *locks_->holderOf(*held))};
}

board::ZelnoIO &Runner::boardIo()
{
    if (c_.env.io)
        return *c_.env.io;
    if (!ownIo_)
        ownIo_ = std::make_unique<board::ZelnoIO>();
    return *ownIo_;
}

// --trace, else ZELNO_TRACE. A file that cannot be written stops the run before the board.
void Runner::startTrace()
{
    const QString path = !c_.o.trace.isEmpty() ? c_.o.trace : qEnvironmentVariable(board::Trace::kVariable);
    if (path.isEmpty() || board::Trace::active())
        return;
    QString why;
    if (!board::Trace::start(path, &why))
        throw CliError{Exit::Usage, why};
    traceStarted_ = true;
}

Exit Runner::onBoard(CliCommand &command)
{
    startTrace();
    // Before the library is loaded: a port in use sees no call of ours.
    claimPorts();
    Session s(boardIo(), *c_.env.clock, c_.tables, *c_.env.stop, c_.o.compat);
    s.message = [this](const QString &text) { c_.info(text); };
    s.locks = locks_.get();
    if (c_.env.terminal && !c_.o.quiet && !c_.o.json) {
        bar_.emplace(c_.env.err, *c_.env.clock);
        s.progress = &*bar_;
    }
    boardIo().traceCalls();
    // Driver shut down on every way out: by the session's end.
    s.startDriver(c_.env.programFolder);
    return command.run(&s);
}

int Runner::exec()
{
    const double started = c_.env.clock->now();
    Exit code = Exit::Ok;
    c_.r.command = c_.o.command;
    c_.r.compat = c_.o.compat;
    try {
        loadTables();
        const std::unique_ptr<CliCommand> command = entryOf(c_.o.command).make(c_);
        command->prepare();
        code = command->needsBoard() ? onBoard(*command) : command->run(nullptr);
        c_.r.ok = code == Exit::Ok;
    } catch (const CliError &e) {
        code = e.exit;
        c_.r.ok = false;
        c_.r.error = e.message;
        // Before the error, which stays the last line.
        if (c_.r.bankState == BankState::PartlyWritten && c_.r.bank)
            c_.error(partlyWrittenText(*c_.r.bank, c_.o.command == Command::Erase));
        if (!(c_.o.repeat && code == Exit::Interrupted))
            c_.error(e.message);
    }
    // Also after an interruption or a lost board: the last calls are in the file.
    if (traceStarted_)
        board::Trace::stop();
    c_.r.seconds = c_.env.clock->now() - started;
    if (c_.o.json)
        put(c_.env.out, jsonText(toJson(c_.r), true));
    return int(code);
}

} // namespace

int runCommandLine(const QStringList &args, Environment &env)
{
    Parsed parsed = parseArguments(args);
    if (parsed.kind == Parsed::Kind::Run && !parsed.options.job.isEmpty())
        parsed = withJob(args, parsed);
    switch (parsed.kind) {
    case Parsed::Kind::Help:
        put(env.out, helpText(QDir::toNativeSeparators(env.programFolder)).trimmed());
        return 0;
    case Parsed::Kind::Version:
        put(env.out, QStringLiteral("zelno ") + QLatin1String(ZELNO_VERSION));
        return 0;
    case Parsed::Kind::Error:
        put(env.err, QStringLiteral("zelno: ") + parsed.error);
        if (parsed.hint)
            put(env.err, QStringLiteral("Try 'zelno --help' for more information."));
        if (parsed.json) {
            Result r;
            r.error = parsed.error;
            r.compat = parsed.compat;
            put(env.out, jsonText(toJson(r), true));
        }
        return int(Exit::Usage);
    case Parsed::Kind::Run:
        break;
    }
    Runner runner(parsed.options, env);
    return runner.exec();
}

} // namespace zelno::cli
