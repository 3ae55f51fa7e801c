#include "ui/Form1.h"

#include "app/Flasher.h"
#include "ui/ConnectionPicture.h"
#include "ui/Naming.h"
#include "ui/QtFlasherUi.h"
#include "ui/BufferWindow.h"
#include "ui/ProductionWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>

#include "ui/BankMapWidgets.h"

namespace zelno::inline ui {

namespace {

constexpr Ctl kLogview = Ctl::logview;

// A window of the main window's: shown and brought to the front.
void toFront(QWidget *w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

// Bank boxes take their background from the model.
bool rendersColor(Ctl c) { return c >= Ctl::tb_b1 && c <= Ctl::tb_b4; }

QPushButton *makeButton(QWidget *parent, Ctl n, const QString &text, QRect r)
{
    auto *b = new QPushButton(text, parent);
    nameWidget(b, n);
    b->setGeometry(r);
    b->setAutoDefault(false);
    // Narrow buttons ("programm" is 57 pixels wide) take a slightly smaller font rather
    // than cut their caption.
    QFont font = b->font();
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > r.width() - 8) {
        font.setPixelSize(font.pixelSize() - 1);
        b->setFont(font);
    }
    return b;
}

QCheckBox *makeCheck(QWidget *parent, Ctl n, const QString &text, QRect r)
{
    auto *c = new QCheckBox(text, parent);
    nameWidget(c, n);
    c->setGeometry(r);
    return c;
}

QFrame *makeRule(QWidget *parent, const WidgetName &n, QRect r, bool vertical)
{
    auto *f = new QFrame(parent);
    nameWidget(f, n);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(r);
    return f;
}

QLineEdit *makeEdit(QWidget *parent, Ctl n, QRect r)
{
    auto *e = new QLineEdit(parent);
    nameWidget(e, n);
    e->setGeometry(r);
    return e;
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

} // namespace

Form1::Form1(Flasher &flasher, QtFlasherUi &ui, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      f_(flasher), ui_(ui)
{
    nameWidget(this, Ctl::Form1);
    QFont base = font();
    base.setPixelSize(11);
    setFont(base);

    createUpperPart();
    createMiddlePart();
    createLowerPart();
    createTimers();
    indexObjects();
    wire();

    // A firmware file dropped anywhere on the window opens as Open File opens it.
    setAcceptDrops(true);
    // The Buffer View from the keyboard; the log's context menu offers it too.
    auto *view = new QShortcut(bufferViewKey(), this);
    view->setObjectName(QStringLiteral("buffer-view-shortcut"));
    connect(view, &QShortcut::activated, this, &Form1::showBufferView);
    auto *production = new QShortcut(productionKey(), this);
    production->setObjectName(QStringLiteral("production-shortcut"));
    connect(production, &QShortcut::activated, this, &Form1::showProduction);
    // Write to chip from the keyboard, as the Buffer View's button.
    auto *write = new QShortcut(writeToChipKey(), this);
    write->setObjectName(QStringLiteral("write-to-chip-shortcut"));
    connect(write, &QShortcut::activated, this, [this] { f_.writeChip_Click(); });
    f_.subscribe(*this);
    ui_.setWindow(this);
    ui_.setFlasher(&f_);
    f_.ctl.onChange = [this](Ctl name) { render(name); };
    renderAll();
    applyHeight();
    f_.Form_Load();
}

Form1::~Form1()
{
    f_.ctl.onChange = nullptr;
    f_.unsubscribe(*this);
    if (ui_.window() == this)
        ui_.setWindow(nullptr);
}

QString Form1::caption(Ctl c) const
{
    return f_.ctl.text(c);
}

void Form1::createUpperPart()
{
    // Bank map, switch table, Label5 and the red note come with the map.
    createBankMap(this);
    makeLabel(this, Ctl::LabelBankText, caption(Ctl::LabelBankText), {200, 124, 90, 16});
    makeCheck(this, Ctl::CheckManual, caption(Ctl::CheckManual), {296, 122, 80, 18});
    auto *combo = new QComboBox(this);
    nameWidget(combo, Ctl::ComboBank);
    combo->setEditable(false);   // always one of the entries, never free text
    combo->setGeometry(200, 142, 169, 21);
    makeButton(this, Ctl::clBuffer, caption(Ctl::clBuffer), {376, 140, 137, 25});
}

void Form1::createMiddlePart()
{
    // Operation buttons, 65 x 25 each.
    struct B { Ctl name; int x; };
    const B buttons[] = {{Ctl::open, 8},     {Ctl::save, 80},     {Ctl::blankcheck, 160}, {Ctl::erase, 232},
                         {Ctl::program, 304}, {Ctl::read, 376}, {Ctl::verify, 448}};
    for (const B &b : buttons)
        makeButton(this, b.name, caption(b.name), {b.x, 200, 65, 25});
    makeRule(this, QStringLiteral("LineButtonGap"), {150, 200, 4, 25}, true);
    makeRule(this, QStringLiteral("LineLog"), {8, 231, 505, 3}, false);
    createLogView();
    createConnectionState();
    createStatusFrame();
}

void Form1::createLogView()
{
    logview_ = new QPlainTextEdit(this);
    nameWidget(logview_, kLogview);
    logview_->setGeometry(8, 240, 505, 129);
    logview_->setReadOnly(true);
    logview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logview_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logview_->setUndoRedoEnabled(false);
    logview_->setAccessibleName(QStringLiteral("Log"));
    logview_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(logview_, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = createLogMenu(pos);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A scroll area reports the place in its viewport's coordinates.
        menu->popup(logview_->viewport()->mapToGlobal(pos));
    });
}

// Compatibility mode and the connection state: the pictures and the "!".
void Form1::createConnectionState()
{
    makeCheck(this, Ctl::compmode, caption(Ctl::compmode), {8, 376, 200, 18});
    makeLabel(this, Ctl::Label20, caption(Ctl::Label20), {296, 378, 122, 16},
              Qt::AlignRight | Qt::AlignTop);
    // Only one of the two is shown; each says in words what its colour says.
    auto *green = new ConnectionPicture(true, this);
    nameWidget(green, Ctl::Picture1);
    green->setAccessibleName(QStringLiteral("Board connected"));
    green->move(424, 374);
    auto *red = new ConnectionPicture(false, this);
    nameWidget(red, Ctl::Picture2);
    red->setAccessibleName(QStringLiteral("No board connected"));
    red->move(424, 374);
    QLabel *fort = makeLabel(this, Ctl::l_fort, caption(Ctl::l_fort), {490, 366, 23, 34},
                             Qt::AlignCenter);
    QFont big = fort->font();
    big.setPixelSize(32);
    big.setBold(true);
    fort->setFont(big);
    setTextColor(fort, Qt::red);
}

void Form1::createStatusFrame()
{
    auto *status = new QGroupBox(QStringLiteral("Status "), this);
    nameWidget(status, QStringLiteral("status"));
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    status->setGeometry(8, 400, 505, 112);
    // Arial where it exists; else Liberation Sans, which has Arial's metrics. Another
    // stand-in (Nimbus Sans) is taller and cuts the descenders of the two-line labels.
    QFont arial(QStringLiteral("Arial"));
    arial.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    arial.setPixelSize(13);
    arial.setBold(false);   // the frame's title is bold, its lines are not
    for (auto [n, y, h] : {std::tuple{Ctl::status_disp, 18, 32}, std::tuple{Ctl::file_disp, 52, 16},
                           std::tuple{Ctl::crc_disp, 70, 32}}) {
        QLabel *l = makeLabel(status, n, caption(n), {8, y, 489, h});
        l->setFont(arial);
        l->setWordWrap(true);
    }
}

void Form1::createLowerPart()
{
    // Debug frame; its three captions belong to the frame, the boxes and buttons lie on
    // the window over it.
    auto *debug = new QGroupBox(caption(Ctl::Frame1), this);
    nameWidget(debug, Ctl::Frame1);
    debug->setGeometry(8, 528, 505, 65);
    makeLabel(debug, QStringLiteral("Label1"), QStringLiteral("Adresse"), {16, 16, 81, 17});
    const QString value = QStringLiteral("Value");   // over the byte read and the byte to program
    makeLabel(debug, QStringLiteral("Label2"), value, {152, 16, 49, 17});
    makeLabel(debug, QStringLiteral("Label3"), value, {312, 16, 49, 17});
    makeEdit(this, Ctl::hexadr, {16, 560, 105, 27});
    makeEdit(this, Ctl::hexdatin, {152, 560, 65, 25});
    makeButton(this, Ctl::dbread, caption(Ctl::dbread), {216, 560, 57, 25});
    makeEdit(this, Ctl::hexdat, {312, 560, 65, 25});
    makeButton(this, Ctl::dbprog, caption(Ctl::dbprog), {376, 560, 57, 25});

    // Switches frame.
    auto *sw = new QGroupBox(caption(Ctl::Frame2), this);
    nameWidget(sw, Ctl::Frame2);
    sw->setGeometry(8, 600, 505, 65);
    for (int i = 0; i <= 2; ++i) {
        QCheckBox *c = makeCheck(sw, nth(Ctl::d_cfg0, i), caption(nth(Ctl::d_cfg0, i)),
                                 {16 + 72 * i, 16, 50, 18});
        c->setLayoutDirection(Qt::RightToLeft);   // text left of the box
        makeLabel(sw, nth(Ctl::v_cfg0, i), caption(nth(Ctl::v_cfg0, i)), {68 + 72 * i, 17, 12, 16});
    }
    makeLabel(sw, Ctl::Label19, caption(Ctl::Label19),
              {16, 40, 200, 16});
    makeCheck(sw, Ctl::en_switches, caption(Ctl::en_switches), {240, 16, 112, 18});
    QPushButton *take = makeButton(sw, Ctl::take_switches, caption(Ctl::take_switches),
                                   {360, 13, 57, 25});
    take->setEnabled(false);
    QLabel *autoUpdate = makeLabel(sw, Ctl::Label21, caption(Ctl::Label21),
                                   {428, 18, 70, 16});
    setTextColor(autoUpdate, Qt::red);

    makeLabel(this, QStringLiteral("LabelCompiled"), QStringLiteral("compiled:"), {8, 680, 52, 16});
    makeLabel(this, QStringLiteral("LabelDate"), QStringLiteral("2003/01/24"), {68, 680, 64, 16});
    makeLabel(this, QStringLiteral("LabelVersion"), QStringLiteral("Ver: 1.4.001"), {136, 680, 80, 16});
    makeButton(this, Ctl::bt_intern, caption(Ctl::bt_intern), {264, 672, 113, 25});
    makeButton(this, Ctl::Command1, caption(Ctl::Command1), {392, 672, 121, 25});
}

void Form1::createTimers()
{
    for (auto [n, ms] : {std::pair{Ctl::TimerStart, 50}, std::pair{Ctl::TimerSwitch, 1500},
                         std::pair{Ctl::TimerDebug, 5000}}) {
        auto *t = new QTimer(this);
        nameWidget(t, n);
        t->setInterval(ms);
        // TimerStart only ever fires once.
        t->setSingleShot(n == Ctl::TimerStart);
    }
}

void Form1::indexObjects()
{
    controls_.fill(nullptr);
    others_.clear();
    // The window first, then its children in order; the first of a name wins.
    auto add = [this](QObject *o) {
        const QString n = o->objectName();
        if (n.isEmpty())
            return;
        if (const std::optional<Ctl> c = ctlNamed(n)) {
            if (!controls_[size_t(*c)])
                controls_[size_t(*c)] = o;
        } else if (!others_.contains(n)) {
            others_.insert(n, o);
        }
    };
    add(this);
    const auto all = findChildren<QObject *>();
    for (QObject *o : all)
        add(o);
}

QObject *Form1::object(Ctl c)
{
    Q_ASSERT(size_t(c) < kCtlCount);
    return controls_[size_t(c)].data();
}

QObject *Form1::object(const QString &name)
{
    Q_ASSERT_X(!ctlNamed(name), "Form1::object", "a control is found by its handle");
    auto it = others_.constFind(name);
    if (it != others_.cend() && *it)
        return it->data();
    return nullptr;
}

void Form1::wire()
{
    wireButtons();
    wireChecks();
    wireTimers();
}

void Form1::wireButtons()
{
    Flasher &f = f_;
    auto click = [this](Ctl name, auto handler) {
        if (auto *b = qobject_cast<QAbstractButton *>(control(name)))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    click(Ctl::open, [&f] { f.open_Click(); });
    click(Ctl::save, [&f] { f.save_Click(); });
    click(Ctl::blankcheck, [&f] { f.blankcheck_Click(); });
    click(Ctl::erase, [&f] { f.erase_Click(); });
    click(Ctl::program, [&f] { f.program_Click(); });
    click(Ctl::read, [&f] { f.read_Click(); });
    click(Ctl::verify, [&f] { f.verify_Click(); });
    click(Ctl::clBuffer, [&f] { f.clBuffer_Click(); });
    click(Ctl::take_switches, [&f] { f.take_switches_Click(); });
    click(Ctl::Command1, [&f] { f.Command1_Click(); });
    click(Ctl::bt_intern, [&f] { f.bt_intern_Click(); });

    // The debug boxes: the model always holds what the user typed.
    for (Ctl n : {Ctl::hexadr, Ctl::hexdatin, Ctl::hexdat}) {
        if (auto *e = qobject_cast<QLineEdit *>(control(n)))
            connect(e, &QLineEdit::textEdited, this, [&f, n](const QString &t) { f.ctl.setText(n, t); });
    }
    auto takeBoxes = [this, &f] {
        for (Ctl n : {Ctl::hexadr, Ctl::hexdatin, Ctl::hexdat})
            if (auto *e = qobject_cast<QLineEdit *>(control(n)))
                f.ctl.setText(n, e->text());
    };
    click(Ctl::dbread, [&f, takeBoxes] { takeBoxes(); f.dbread_Click(); });
    click(Ctl::dbprog, [&f, takeBoxes] { takeBoxes(); f.dbprog_Click(); });
}

void Form1::wireChecks()
{
    Flasher &f = f_;
    // Check boxes: the new state goes into the model before the handler reads it.
    // `toggled` comes once for every way of ticking (mouse, Space, an assistive tool's
    // toggle action, which emits no `clicked`); rendering blocks it.
    auto check = [this, &f](Ctl name, std::function<void()> handler) {
        if (auto *c = qobject_cast<QAbstractButton *>(control(name)))
            connect(c, &QAbstractButton::toggled, this, [&f, name, handler](bool checked) {
                f.ctl.setChecked(name, checked);
                if (handler)
                    handler();
            });
    };
    check(Ctl::CheckManual, [&f] { f.CheckManual_Click(); });
    check(Ctl::compmode, nullptr);
    check(Ctl::d_cfg0, [&f] { f.d_cfg0_Click(); });
    check(Ctl::d_cfg1, [&f] { f.d_cfg1_Click(); });
    check(Ctl::d_cfg2, [&f] { f.d_cfg2_Click(); });
    check(Ctl::en_switches, [&f] { f.en_switches_Click(); });

    if (auto *combo = qobject_cast<QComboBox *>(control(Ctl::ComboBank)))
        connect(combo, qOverload<int>(&QComboBox::activated), this, [&f](int index) {
            f.ctl.setIndex(Ctl::ComboBank, index);
            f.ComboBank_Click();
        });

    // The three labels of the debug sequence take clicks.
    for (Ctl n : {Ctl::Label14, Ctl::Label20, Ctl::LabelBankText})
        if (QWidget *w = control(n))
            w->installEventFilter(this);
}

void Form1::wireTimers()
{
    Flasher &f = f_;
    auto timer = [this](Ctl name, auto handler) {
        if (auto *t = qobject_cast<QTimer *>(object(name)))
            connect(t, &QTimer::timeout, this, handler);
    };
    timer(Ctl::TimerStart, [&f] { f.TimerStart_Timer(); });
    timer(Ctl::TimerSwitch, [&f] { f.TimerSwitch_Timer(); });
    timer(Ctl::TimerDebug, [&f] { f.TimerDebug_Timer(); });
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && me->button() == Qt::LeftButton && w->rect().contains(me->pos())) {
            if (watched == object(Ctl::Label14))
                f_.Label14_Click();
            else if (watched == object(Ctl::Label20))
                f_.Label20_Click();
            else if (watched == object(Ctl::LabelBankText))
                f_.LabelBankText_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::renderAll()
{
    for (Ctl c : allCtls())
        render(c);
}

void Form1::render(Ctl ctl)
{
    QObject *o = object(ctl);
    if (!o)
        return;
    const Control &c = f_.ctl.value(ctl);
    if (o == this) {
        if (windowTitle() != c.text)
            setWindowTitle(c.text);
        setProperty("exactText", c.text);
        if (c.height > 0 && c.height != outerHeight_) {
            outerHeight_ = c.height;
            applyHeight();
        }
        return;
    }
    if (auto *t = qobject_cast<QTimer *>(o)) {
        if (!c.enabled)
            t->stop();
        else if (!t->isActive())
            t->start();
        return;
    }
    if (auto *w = qobject_cast<QWidget *>(o))
        renderWidget(w, ctl, c);
    // Compare with chip and Write to chip go off and on with the window's buttons, at once.
    if ((ctl == Ctl::read || ctl == Ctl::program) && bufferWindow_)
        bufferWindow_->followControls();
}

void Form1::renderWidget(QWidget *w, Ctl ctl, const Control &c)
{
    // Showing the model never runs a handler (a box the core sets back stays quiet).
    const QSignalBlocker quiet(w == logview_ ? nullptr : w);
    if (w == logview_) {
        renderLog(c.text);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text() != c.text)
            l->setText(c.text);
        l->setProperty("exactText", c.text);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() != c.text)
            e->setText(c.text);
        e->setProperty("exactText", c.text);
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (!c.text.isEmpty() && b->text() != c.text)
            b->setText(c.text);
        if (b->isCheckable() && b->isChecked() != c.checked)
            b->setChecked(c.checked);
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        if (!c.text.isEmpty() && g->title() != c.text)
            g->setTitle(c.text);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        QStringList current;
        for (int i = 0; i < cb->count(); ++i)
            current << cb->itemText(i);
        if (current != c.items) {
            cb->clear();
            cb->addItems(c.items);
        }
        const int index = (c.index >= 0 && c.index < cb->count()) ? c.index : -1;
        if (cb->currentIndex() != index)
            cb->setCurrentIndex(index);
    }
    if (w->toolTip() != c.toolTip)
        w->setToolTip(c.toolTip);
    if (rendersColor(ctl)) {
        setBoxColor(w, c.color);
        w->setProperty("bgrColor", uint(c.color));
        // The state in words, not by colour alone.
        const int block = int(ctl) - int(Ctl::tb_b1) + 1;
        if (block >= 1 && block <= 4) {
            const QString words = blockAccessibleName(block, f_.editor.blockState(block - 1));
            if (w->accessibleName() != words)
                w->setAccessibleName(words);
        }
    }
    if (w->isEnabledTo(w->parentWidget()) != c.enabled)
        w->setEnabled(c.enabled);
    if (w->isHidden() == c.visible)
        w->setVisible(c.visible);
}

void Form1::renderLog(const QString &text)
{
    logview_->setProperty("exactText", text);
    if (text.size() < logShown_) {
        // Never happens in a run (the log only grows); start over if it does.
        logview_->clear();
        logShown_ = 0;
        logPendingCR_ = false;
    }
    if (text.size() == logShown_)
        return;
    QString tail = text.mid(logShown_);
    logShown_ = text.size();
    if (logPendingCR_ && tail.startsWith(QLatin1Char('\n')))
        tail.remove(0, 1);
    logPendingCR_ = tail.endsWith(QLatin1Char('\r'));
    tail.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    tail.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QTextCursor cur(logview_->document());
    cur.movePosition(QTextCursor::End);
    cur.insertText(tail);
    // logview_Change: caret to the end, newest line in view.
    logview_->moveCursor(QTextCursor::End);
    logview_->ensureCursorVisible();
    f_.logview_Change();
}

QMenu *Form1::createLogMenu(const QPoint &pos)
{
    QMenu *menu = logview_->createStandardContextMenu(pos);
    menu->addSeparator();
    // The key is the window's shortcut, shown here only: a second binding would make it ambiguous.
    QAction *view = menu->addAction(QStringLiteral("Buffer View...\t") +
                                    bufferViewKey().toString(QKeySequence::NativeText));
    view->setObjectName(QStringLiteral("buffer-view"));
    connect(view, &QAction::triggered, this, &Form1::showBufferView, Qt::QueuedConnection);
    QAction *check = menu->addAction(QStringLiteral("Check board..."));
    check->setObjectName(QStringLiteral("check-board"));
    // Queued: the run yields, which must not happen inside the menu's own loop.
    connect(check, &QAction::triggered, this, [this] { f_.checkBoard_Click(); }, Qt::QueuedConnection);
    QAction *production = menu->addAction(QStringLiteral("Production...\t") +
                                          productionKey().toString(QKeySequence::NativeText));
    production->setObjectName(QStringLiteral("production"));
    connect(production, &QAction::triggered, this, &Form1::showProduction, Qt::QueuedConnection);
    QAction *save = menu->addAction(QStringLiteral("Save Log..."));
    save->setObjectName(QStringLiteral("save-log"));
    // Queued: the dialog opens once the menu has closed.
    connect(save, &QAction::triggered, this, &Form1::saveLog, Qt::QueuedConnection);
    return menu;
}

void Form1::showBufferView()
{
    if (!bufferWindow_)
        bufferWindow_ = new BufferWindow(f_, this);
    // Also the first filling of a new window.
    bufferWindow_->refresh();
    toFront(bufferWindow_);
}

void Form1::showProduction()
{
    if (!productionWindow_)
        productionWindow_ = new ProductionWindow(f_, this);
    toFront(productionWindow_);
}

ProductionWindow *Form1::productionWindow() const
{
    return productionWindow_;
}

BufferWindow *Form1::bufferWindow() const
{
    return bufferWindow_.data();
}

void Form1::refreshBufferView()
{
    // Every change the buffer core tells comes here, and one click tells several (bytes,
    // filled blocks, selection, differences): the view is refreshed once per pass of the event loop.
    if (!bufferWindow_ || !bufferWindow_->isVisible() || bufferRefreshPending_)
        return;
    bufferRefreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        bufferRefreshPending_ = false;
        if (bufferWindow_ && bufferWindow_->isVisible())
            bufferWindow_->refresh();
    });
}

void Form1::saveLog()
{
    f_.saveLog();
}

QString Form1::droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Once the drop has finished: the load may ask questions in modal boxes.
    QTimer::singleShot(0, this, [this, path] { f_.openDropped(path); });
}

int Form1::frameExtra() const
{
    if (!isVisible())
        return 0;
    const int extra = frameGeometry().height() - geometry().height();
    return extra > 0 ? extra : 0;
}

void Form1::applyHeight()
{
    const int client = outerHeight_ - frameExtra();
    setFixedSize(kClientWidth, client > 0 ? client : outerHeight_);
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyHeight();
    // The window manager frames the window after it is mapped; measure again then.
    QTimer::singleShot(0, this, [this] { applyHeight(); });
}

bool Form1::event(QEvent *event)
{
    const bool r = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowStateChange)
        applyHeight();
    return r;
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    handleClose();
}

void Form1::handleClose()
{
    f_.Form_Unload();
}

} // namespace zelno::ui
