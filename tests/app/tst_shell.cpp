// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CQelvoDlg.h"
#include "app/IdentServer.h"
#include "platform/DialogTemplate.h"
#include "session/PortFailure.h"
#include "session/PortMap.h"
#include "session/WindowTimers.h"
#include "support/MessageBoxRecorder.h"
#include "support/PtyPair.h"
#include "ui/FontSubstitutes.h"
#include "ui/MyButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// A user and group id that is not the test's own. The Python listener in
// nameTakenByAnythingElseIsLeftAlone() has the same number written out, so the two have to change
// together.
constexpr uid_t ANOTHER_USER = 65534;

// Sets an environment variable for one test, or unsets it, and puts it back.
class EnvironmentScope
{
public:
    // value is a pointer so that null can mean "unset"; an empty array sets the variable to an
    // empty text. The name is kept as a pointer and has to outlive the object, which the literals
    // passed here do.
    EnvironmentScope(const char *name, const QByteArray *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    // Needed beside m_old, because qgetenv() gives an empty array both for an unset variable and
    // for an empty one.
    bool m_had;
    QByteArray m_old;
};

// The file type bits, or 0 if nothing has that name. lstat() does not follow a symbolic link, so a
// link is reported as a link.
mode_t typeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A socket file at path, bound and then closed, as a dead instance leaves it.
sockaddr_un addressAt(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied, and the rest is zero from the
    // initialisation, so the path stays terminated; a longer one is cut.
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    return address;
}

// Closing a bound socket does not remove its file, which is how a dead one is made. With keep the
// socket is left listening instead, and the caller has to close the descriptor stored there.
// bind() fails if the name exists, so it must be free beforehand.
bool bindAt(const QString &path, int *keep = nullptr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressAt(path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (keep && bound && ::listen(fd, 4) == 0)
        *keep = fd;
    else
        ::close(fd);
    return bound;
}

// Initialised and on screen, as after start-up.
bool startAndShow(CQelvoDlg &dlg)
{
    // Called by hand: this is the step that opens the port and arms the handshake timer, while
    // show() makes the window visible.
    dlg.OnInitDialog();
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

} // namespace

// Runs the real dialog in this process, with pseudo-terminals as ports and message boxes recorded,
// and the identification server on sockets in a private runtime folder. Timers are often set,
// killed or fired by hand, so that a test controls which step of the cycle comes next.
class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void missingPortIsReportedBeforeTheWindow();
    void portFailureBoxes_data();
    void portFailureBoxes();
    void silentInstrumentBoxComesBeforePolling();
    void startState();
    void windowAttributes();
    void centredOnTheScreen();
    void templateOrder();
    void enterCopiesTextsAndCloses();
    void escapeClosesWithoutCopy();
    void choosingAPortReopensAndRestarts();
    void typedTextNeverChangesThePort_data();
    void typedTextNeverChangesThePort();
    void destroyKillsStoredTimers();
    void timersById();
    void identificationOverTheSocket();
    void secondInstanceLeavesTheLiveSocketAlone();
    void staleSocketIsTakenOver();
    void closedConnectionsLeaveNothingBehind();
    void nameTakenByAnythingElseIsLeftAlone_data();
    void nameTakenByAnythingElseIsLeftAlone();
    void onlyAPrivateFolderIsServed_data();
    void onlyAPrivateFolderIsServed();

private:
    // One folder for the whole run: the socket path is the same from test to test, and a file left
    // there would meet the next one.
    QTemporaryDir m_runtime;
};

void TestShell::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Owner only, because a runtime folder open to others is passed over, and the socket would
    // then not be below m_runtime as identificationOverTheSocket() expects.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    InstallFontSubstitutes();
}

// Runs after each test and each row, failed ones included, so the next one starts from the default
// devices.
void TestShell::cleanup()
{
    PortMap::clear();
}

void TestShell::missingPortIsReportedBeforeTheWindow()
{
    PortMap::setDevice(QStringLiteral("COM2"), QStringLiteral("/nonexistent/qelvo-com2"));
    // In place before the dialog, so that a box raised by OnInitDialog() is recorded.
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    // Initialisation succeeds although the port does not open, and the handshake timer is armed
    // all the same: a missing port does not stop the cycle from starting.
    QVERIFY(dlg.OnInitDialog());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("不能打开指定的串口2, 请重新设置!")});
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.m_com.isOpen());
    QVERIFY(dlg.session().timers().isArmed(TIMER_HANDSHAKE));
    QCOMPARE(dlg.session().timers().interval(TIMER_HANDSHAKE), 100);
}

// The enum values travel as int and are cast back in the test.
void TestShell::portFailureBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("cannot open COM4") << int(PortFailure::Kind::CannotOpen)
                                      << QStringLiteral("不能打开指定的串口4, 请重新设置!") << QStringLiteral("错误")
                                      << int(MessageIcon::Error);
    // These two carry the words the other way round: "错误" is the text.
    QTest::newRow("no serial line") << int(PortFailure::Kind::StateUnreadable) << QStringLiteral("错误")
                                    << QStringLiteral("不能读取通讯口状态！") << int(MessageIcon::Information);
    QTest::newRow("settings refused") << int(PortFailure::Kind::SettingsFailed) << QStringLiteral("错误")
                                      << QStringLiteral("通讯口设置失败！") << int(MessageIcon::Information);
}

// Whatever the session reports of a port, the window shows as its box.
void TestShell::portFailureBoxes()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    // Emitting the session's signal directly lets the test show each kind of failure without a
    // device that fails that way. The number 3 goes with COM4, as ports are counted from 0.
    Q_EMIT dlg.session().portFailed(PortFailure{PortFailure::Kind(kind), 3, QStringLiteral("COM4"),
                                                QStringLiteral("/dev/ttyS3"), QStringLiteral("reason")});
    QCOMPARE(boxes.calls().size(), 1);
    QCOMPARE(boxes.calls().at(0).text, text);
    QCOMPARE(boxes.calls().at(0).caption, caption);
    QCOMPARE(int(boxes.calls().at(0).icon), icon);
    // Unlike the box for a silent instrument, which belongs to the window, this one has no owner.
    QCOMPARE(boxes.calls().at(0).owner, nullptr);
}

// A silent instrument: the box is shown, over the window, before the poll
// timer is armed; polling and blinking start once it is closed.
void TestShell::silentInstrumentBoxComesBeforePolling()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    CQelvoDlg dlg;
    QList<MessageBoxCall> calls;
    // Starts as true, so the check below fails if the hook is not called at all.
    bool pollingWhileShown = true;
    // The hook looks at the timers at the moment the box would be on screen; its return stands for
    // closing the box. The poll timer is the session's, the blink timer the window's, hence the
    // two sets.
    SetMessageBoxHook([&](const MessageBoxCall &call) {
        calls << call;
        pollingWhileShown = dlg.session().timers().isArmed(TIMER_REQ_STATUS) || dlg.timers().isArmed(TIMER_BLINK_A);
    });
    dlg.OnInitDialog();
    // Fires the handshake by hand instead of waiting for its 100 ms. Nothing answers on the other
    // end of the pair.
    dlg.OnTimer(TIMER_HANDSHAKE);
    // The hook refers to local variables, so it is taken away before they go. It is done ahead of
    // the checks because a failing one leaves the function at once.
    SetMessageBoxHook({});
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).text, QStringLiteral("通讯失败！"));
    QCOMPARE(calls.at(0).caption, QStringLiteral("提示"));
    QCOMPARE(calls.at(0).icon, MessageIcon::Information);
    QCOMPARE(calls.at(0).owner, &dlg);
    QVERIFY(!pollingWhileShown);
    QCOMPARE(dlg.m_pollTimer, TIMER_REQ_STATUS);
    QCOMPARE(dlg.m_blinkTimer, TIMER_BLINK_A);
    QCOMPARE(dlg.timers().interval(TIMER_BLINK_A), 1000);
}

void TestShell::startState()
{
    PtyPair pty;
    PortMap::setDevice(QStringLiteral("COM2"), pty.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    // Before initialisation the member says COM1, although COM2 is the port that gets opened; the
    // copied text and the open port are separate things.
    QCOMPARE(dlg.m_strPort, QStringLiteral("COM1"));
    QCOMPARE(dlg.m_lowPointNext, (std::array<std::int32_t, 6>{0, 0, 0, 1, 0, 0}));
    QCOMPARE(dlg.m_lampState, (std::array<std::int32_t, 6>{}));
    QCOMPARE(dlg.m_pollTimer, TimerId(0));

    QVERIFY(startAndShow(dlg));
    QVERIFY(boxes.calls().isEmpty());
    QVERIFY(dlg.m_com.isOpen());
    // portName() leaves out the "/dev/" in front, giving for instance "pts/5" for "/dev/pts/5".
    QCOMPARE("/dev/" + dlg.m_com.handle()->portName(), pty.slavePath());

    QComboBox *combo = dlg.m_comboPort;
    QVERIFY(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QCOMPARE(items, (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    // Entries count from 0, so index 1 is COM2.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->currentText(), QStringLiteral("COM2"));
    QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(combo));

    // Control ids with their text after start. The number of decimals is part of it: three fields
    // show "0.00" and two "0.0".
    const std::pair<int, QString> texts[] = {{1021, "0.00"}, {1023, "0.00"}, {1026, "0.00"}, {1024, "0.0"},
                                             {1025, "0.0"},  {1005, "正常"}, {1006, "正常"}, {1007, "正常"},
                                             {1008, "正常"}, {1014, ""},     {1015, ""},     {1016, ""},
                                             {1017, ""},     {1018, ""}};
    for (const auto &[id, text] : texts) {
        auto *edit = qobject_cast<QLineEdit *>(dlg.GetDlgItem(id));
        QVERIFY2(edit, qPrintable(QString::number(id)));
        QCOMPARE(edit->text(), text);
        QVERIFY(edit->isReadOnly());
        // alignment() holds the vertical flag too, so the horizontal one is masked out before
        // comparing.
        QCOMPARE(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }
    for (MyButton *button : {dlg.m_btnFlowCal, dlg.m_btnOxygenCal, dlg.m_btnO2Zero, dlg.m_btnTempCal, dlg.m_btnPresCal}) {
        QVERIFY(button);
        QVERIFY(button->isEnabled());
    }
    QCOMPARE(dlg.m_btnO2Zero->text(), QStringLiteral("氧化锆调零"));
    QVERIFY(dlg.m_staticTitle && dlg.m_staticTitle->text() == QStringLiteral("汽车排气流量分析仪"));
    // The window is on screen here, so a false isVisible() means that the logo itself is hidden.
    QVERIFY(dlg.m_staticLogo && !dlg.m_staticLogo->isVisible());
    // The initial selection is no selection change: the port was not reopened.
    QCOMPARE(dlg.session().timers().isArmed(TIMER_HANDSHAKE), true);
    dlg.OnDestroy();
}

void TestShell::windowAttributes()
{
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    // COM2 has its default device in this test. If that does not open, the recorder takes the box
    // and the test ignores it.
    dlg.OnInitDialog();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("流量分析仪"));
    QCOMPARE(dlg.size(), QSize(810, 566));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dlg.windowType(), Qt::Window);
    dlg.OnDestroy();
}

// Wherever it was put before it showed, the window ends centred by its
// frame, the caption kept on a screen smaller than the window.
void TestShell::centredOnTheScreen()
{
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.move(3, 3);
    QVERIFY(startAndShow(dlg));
    const QRect available = dlg.screen()->availableGeometry();
    QRect expected = dlg.frameGeometry();
    expected.moveCenter(available.center());
    // On an 800 x 600 area at the origin, a frame 810 wide would be centred with its left edge at
    // -5; the larger value, 0, is taken. The same holds for the top, which keeps the caption in
    // reach.
    expected.moveTo(qMax(expected.left(), available.left()), qMax(expected.top(), available.top()));
    // Retried, because the window system may apply a move some time after the window is exposed.
    QTRY_COMPARE(dlg.frameGeometry(), expected);
    dlg.OnDestroy();
}

void TestShell::templateOrder()
{
    const DialogTemplate t = DialogTemplate::load(102);
    QCOMPARE(t.controls.size(), 51);
    QCOMPARE(t.clientSize(), QSize(810, 566));
    QCOMPARE(t.controls.first().id, -1);
    QCOMPARE(t.controls.at(35).id, 1022);
    QCOMPARE(t.controls.last().id, 1055);
    // The only tab stop is the port selector.
    int tabStops = 0;
    // has() counts as 0 or 1, so the sum is the number of controls with the style.
    for (const ControlTemplate &c : t.controls)
        tabStops += c.has(QStringLiteral("WS_TABSTOP"));
    QCOMPARE(tabStops, 1);
    // Children are stacked in template order, the first on top: Qt lists
    // them bottom first.
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    dlg.OnInitDialog();
    const QObjectList children = dlg.children();
    QList<int> ids;
    for (QObject *child : children) {
        // Qt may have further children in the list; those without the controlId property did not
        // come from the template.
        if (auto *widget = qobject_cast<QWidget *>(child); widget && widget->property("controlId").isValid())
            ids.prepend(ControlId(widget));
    }
    QCOMPARE(ids.size(), 51);
    QCOMPARE(ids.at(4), 1038);
    QCOMPARE(ids.at(21), 1009);
    QCOMPARE(ids.last(), 1055);
    dlg.OnDestroy();
}

void TestShell::enterCopiesTextsAndCloses()
{
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    QVERIFY(startAndShow(dlg));
    dlg.m_editFlowActual->setText(QStringLiteral(" 5.12"));
    dlg.m_editFlowState->setText(QStringLiteral("低量程"));
    // The key goes to the edit field inside the combo and has to get from there to the dialog.
    QTest::keyClick(dlg.m_comboPort->lineEdit(), Qt::Key_Return);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.m_strFlowActual, QStringLiteral(" 5.12"));
    QCOMPARE(dlg.m_strFlowState, QStringLiteral("低量程"));
    // COM1 at construction, COM2 now: closing with Enter leaves the members with the texts of the
    // controls.
    QCOMPARE(dlg.m_strPort, QStringLiteral("COM2"));
    dlg.OnDestroy();
}

void TestShell::escapeClosesWithoutCopy()
{
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    QVERIFY(startAndShow(dlg));
    dlg.m_editFlowActual->setText(QStringLiteral(" 5.12"));
    QTest::keyClick(dlg.m_comboPort->lineEdit(), Qt::Key_Escape);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(!dlg.isVisible());
    // The edit holds " 5.12", but the member keeps its starting text because Escape copies
    // nothing.
    QCOMPARE(dlg.m_strFlowActual, QStringLiteral("0.00"));
    dlg.OnDestroy();
}

void TestShell::choosingAPortReopensAndRestarts()
{
    PtyPair com2;
    PtyPair com3;
    PortMap::setDevice(QStringLiteral("COM2"), com2.slavePath());
    PortMap::setDevice(QStringLiteral("COM3"), com3.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    QVERIFY(startAndShow(dlg));
    // Killed first, so that finding it armed later proves that the port change restarted the
    // cycle.
    dlg.KillTimer(TIMER_HANDSHAKE);
    // These three stand in for a cycle in full run. Their ids are stored in the members because
    // that is where the dialog looks for the timers to kill.
    dlg.m_pollTimer = dlg.SetTimer(TIMER_REQ_STATUS, 300);
    dlg.m_replyTimer = dlg.SetTimer(TIMER_REPLY, 300);
    dlg.m_blinkTimer = dlg.SetTimer(TIMER_BLINK_A, 1000);

    // The arrow key chooses the next entry, as a mouse choice would.
    QTest::keyClick(dlg.m_comboPort->lineEdit(), Qt::Key_Down);
    QCOMPARE(dlg.m_comboPort->currentIndex(), 2);
    QVERIFY(dlg.m_com.isOpen());
    QCOMPARE("/dev/" + dlg.m_com.handle()->portName(), com3.slavePath());
    QVERIFY(boxes.calls().isEmpty());
    QVERIFY(!dlg.session().timers().isArmed(TIMER_REQ_STATUS));
    QVERIFY(!dlg.session().timers().isArmed(TIMER_REPLY));
    QVERIFY(!dlg.timers().isArmed(TIMER_BLINK_A));
    QVERIFY(dlg.session().timers().isArmed(TIMER_HANDSHAKE));
    QCOMPARE(dlg.session().timers().interval(TIMER_HANDSHAKE), 100);
    // Choosing an entry opens the port but does not touch the copied text; that happens when the
    // dialog is closed with Enter.
    QCOMPARE(dlg.m_strPort, QStringLiteral("COM2"));

    // The old port was let go: someone else may have it now.
    MyCom other;
    // Index 1 is COM2, and a result above 0 means that the port was opened.
    QVERIFY(other.OpenCom(1, 9600) > 0);

    // A port that cannot be opened is reported; the cycle restarts anyway.
    dlg.KillTimer(TIMER_HANDSHAKE);
    // The next entry is COM4, which has no mapping in this test and leads to its default device;
    // the test counts on that not opening.
    QTest::keyClick(dlg.m_comboPort->lineEdit(), Qt::Key_Down);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("不能打开指定的串口4, 请重新设置!")});
    QVERIFY(!dlg.m_com.isOpen());
    QVERIFY(dlg.session().timers().isArmed(TIMER_HANDSHAKE));
    dlg.OnDestroy();
}

void TestShell::typedTextNeverChangesThePort_data()
{
    QTest::addColumn<bool>("enter"); // else the focus moves on by a click
    QTest::newRow("click elsewhere") << false;
    QTest::newRow("Enter") << true;
}

// Keys go to the combo, as a keyboard's do, and the typed text names
// another entry of the list exactly.
void TestShell::typedTextNeverChangesThePort()
{
    QFETCH(bool, enter);
    PtyPair com2;
    PtyPair com3;
    PortMap::setDevice(QStringLiteral("COM2"), com2.slavePath());
    PortMap::setDevice(QStringLiteral("COM3"), com3.slavePath());
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    QVERIFY(startAndShow(dlg));
    // Keyboard focus, checked below, exists only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // With the timer gone, an armed one at the end would betray a restart.
    dlg.KillTimer(TIMER_HANDSHAKE);
    QComboBox *combo = dlg.m_comboPort;
    QCOMPARE(QApplication::focusWidget(), combo);
    // Selects the old text, so that the keys replace it and the field holds "COM3" alone.
    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(combo, QStringLiteral("COM3"));
    QCOMPARE(combo->lineEdit()->text(), QStringLiteral("COM3"));
    if (enter) {
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        // The typed text is what is copied.
        QCOMPARE(dlg.m_strPort, QStringLiteral("COM3"));
    } else {
        // The click takes the focus from the combo, which ends the editing without Enter.
        QTest::mouseClick(dlg.m_editPressure, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), dlg.m_editPressure);
    }
    // In both rows the selection, the open port and the timer are as they were before the typing,
    // even where the copied text now says COM3.
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE("/dev/" + dlg.m_com.handle()->portName(), com2.slavePath());
    QVERIFY(!dlg.session().timers().isArmed(TIMER_HANDSHAKE));
    // An editable QComboBox can add typed text to its list on Enter; here the eight names stay as
    // they are.
    QCOMPARE(combo->count(), 8);
    QVERIFY(boxes.calls().isEmpty());
    dlg.OnDestroy();
}

void TestShell::destroyKillsStoredTimers()
{
    MessageBoxRecorder boxes;
    CQelvoDlg dlg;
    // Before any timer fired: ids 0, which kills nothing.
    dlg.OnInitDialog();
    dlg.OnDestroy();
    QVERIFY(!dlg.session().timers().isArmed(TIMER_HANDSHAKE));

    CQelvoDlg running;
    running.OnInitDialog();
    // Here the measuring and the second blink timer are the stored ones, where other tests use the
    // status and the first blink timer. OnDestroy() has to go by the stored ids, not by fixed
    // ones.
    running.m_pollTimer = running.SetTimer(TIMER_REQ_MEASURE, 300);
    running.m_replyTimer = running.SetTimer(TIMER_REPLY, 300);
    running.m_blinkTimer = running.SetTimer(TIMER_BLINK_B, 1000);
    running.OnDestroy();
    // An id is looked up in both sets, since the session and the window each keep their own
    // timers.
    for (TimerId id : {TIMER_HANDSHAKE, TIMER_REQ_MEASURE, TIMER_REPLY, TIMER_BLINK_B})
        QVERIFY(!running.session().timers().isArmed(id) && !running.timers().isArmed(id));
}

void TestShell::timersById()
{
    QList<std::uintptr_t> fired;
    WindowTimers timers([&](std::uintptr_t id) { fired << id; });
    QCOMPARE(timers.set(88, 10), std::uintptr_t(88));
    QCOMPARE(timers.set(88, 20), std::uintptr_t(88)); // replaces, does not add
    QCOMPARE(timers.interval(88), 20);
    // 0 is what the members hold before a timer is set, and 86 was not set here; killing either
    // reports false and does no harm to 88.
    QVERIFY(!timers.kill(0));
    QVERIFY(!timers.kill(86));
    QTRY_VERIFY(!fired.isEmpty());
    QVERIFY(fired.count(88) >= 1);
    QVERIFY(timers.kill(88));
    QVERIFY(!timers.isArmed(88));
    // Killed, it fires no more while another of its pace fires three times.
    const qsizetype count = fired.count(88);
    QCOMPARE(timers.set(89, 20), std::uintptr_t(89));
    QTRY_VERIFY(fired.count(89) >= 3);
    QCOMPARE(fired.count(88), count);
}

void TestShell::identificationOverTheSocket()
{
    CQelvoDlg dlg;
    // The answer does not depend on the two arguments.
    QCOMPARE(dlg.OnUserMessage(0, 0), QELVO_IDENTIFICATION);
    QCOMPARE(dlg.OnUserMessage(123, -7), QELVO_IDENTIFICATION);
    QVERIFY(QELVO_IDENTIFICATION != 0);

    // The callback refers to dlg; the server is declared later and therefore destroyed first.
    IdentServer server([&] { return dlg.OnUserMessage(0, 0); });
    QVERIFY(server.listen());
    QVERIFY(IdentServer::socketPath().startsWith(m_runtime.path()));
    // No permission bit for group or others may be left on the socket file.
    QCOMPARE(QFile::permissions(IdentServer::socketPath()) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFile::Permissions());
    // A client asks from the outside, as another program would.
    for (int i = 0; i < 2; ++i) {
        std::uint32_t answer = 0;
        bool done = false;
        QTimer::singleShot(0, [&] { /* keep the loop turning */ });
        QProcess client;
        client.start(QStringLiteral("python3"),
                     {"-c", "import socket,sys;s=socket.socket(socket.AF_UNIX);s.connect(sys.argv[1]);"
                            "d=b''\nwhile len(d)<4:\n c=s.recv(4)\n if not c: break\n d+=c\nprint(d.hex())",
                      IdentServer::socketPath()});
        // The wait keeps this process's event loop running, so the server, which lives in it, can
        // answer the client.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 5000);
        const QByteArray hex = client.readAllStandardOutput().trimmed();
        // The client prints the bytes as they arrived, and they are read as one hexadecimal
        // number: the first byte on the wire is the most significant.
        answer = hex.toUInt(&done, 16);
        QVERIFY2(done, hex.constData());
        QCOMPARE(answer, QELVO_IDENTIFICATION);
    }
}

void TestShell::secondInstanceLeavesTheLiveSocketAlone()
{
    IdentServer first([] { return QELVO_IDENTIFICATION; });
    QVERIFY(first.listen());
    // This one would answer 0, so the bytes the client gets below tell which of the two is
    // serving.
    IdentServer second([] { return 0u; });
    QVERIFY(!second.listen());
    QVERIFY(QFile::exists(IdentServer::socketPath()));
    // The first still answers.
    QProcess client;
    client.start(QStringLiteral("python3"), {"-c",
                                             "import socket,sys;s=socket.socket(socket.AF_UNIX);s.connect(sys.argv[1]);"
                                             "print(s.recv(4).hex())",
                                             IdentServer::socketPath()});
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 5000);
    QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("51454c56"));
}

void TestShell::staleSocketIsTakenOver()
{
    // A socket file left behind by an instance that died.
    const QByteArray path = IdentServer::socketPath().toLocal8Bit();
    ::unlink(path.constData());
    // The name was unlinked above because bind() refuses one that exists. The file stays after the
    // close, with nobody listening on it.
    QVERIFY(bindAt(IdentServer::socketPath()));
    QVERIFY(QFile::exists(IdentServer::socketPath()));

    IdentServer server([] { return QELVO_IDENTIFICATION; });
    QVERIFY(server.listen());
}

void TestShell::closedConnectionsLeaveNothingBehind()
{
    IdentServer server([] { return QELVO_IDENTIFICATION; });
    QVERIFY(server.listen());
    // Listing the folder takes a descriptor itself, but the same in both counts, so the comparison
    // holds.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    sockaddr_un address = addressAt(IdentServer::socketPath());
    // Counted after listen(), so the server's own descriptors are included.
    const auto before = openFiles();
    for (int i = 0; i < 50; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // connect() returns once the connection is in the listen queue. It does not wait for the
        // server to accept, which would block the one thread both ends share.
        QVERIFY(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        // The four bytes, then the end: the server keeps nothing open.
        QByteArray got;
        const auto ended = [&] {
            // A timeout of 0: the check looks and returns, and the retries around it let the
            // server run. What arrives is collected over several calls until recv() gives 0, the
            // end of the connection.
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) == 1) {
                char bytes[8];
                const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
                if (n == 0)
                    return true;
                if (n > 0)
                    got.append(bytes, n);
            }
            return false;
        };
        QTRY_VERIFY2(ended(), qPrintable(QString::number(i)));
        QCOMPARE(got.toHex(), QByteArray("51454c56"));
        ::close(fd);
    }
    // A descriptor left open per connection would show as 50 more.
    QCOMPARE(openFiles(), before);
}

void TestShell::nameTakenByAnythingElseIsLeftAlone_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("needsRoot");
    QTest::newRow("regular file") << "file" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("dead socket of another user") << "foreign socket" << true;
    QTest::newRow("live socket, listener of another user") << "foreign listener" << true;
}

// Nothing of that name is removed or trusted unless it is a socket of this
// user's; a client is not answered by another user's listener either.
void TestShell::nameTakenByAnythingElseIsLeftAlone()
{
    QFETCH(QString, what);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("needs root to act as another user");
    const QString path = IdentServer::socketPath();
    // Clears a socket file left by an earlier test; the row then puts its own thing in the place.
    QFile::remove(path);
    QProcess listener;
    if (what == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    } else if (what == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (what == "foreign socket") {
        QVERIFY(bindAt(path));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), ANOTHER_USER, ANOTHER_USER), 0);
    } else {
        // Bound by this user, then listening as another: its file is ours,
        // its credentials are not.
        listener.start(QStringLiteral("python3"),
                       {"-c", "import os,socket,sys;s=socket.socket(socket.AF_UNIX);s.bind(sys.argv[1]);"
                              "os.setgid(65534);os.setuid(65534);s.listen(4);print('up',flush=True)\n"
                              "while True:\n c,_=s.accept()\n try: c.sendall(b'EVIL')\n except OSError: pass\n c.close()",
                        path});
        // The script prints after listen(), so from here on it takes connections. Linux records a
        // listener's credentials at listen(), which is why the ids are changed before it, and the
        // group first: after setuid() the process could no longer change it.
        QVERIFY(listener.waitForReadyRead(5000));
    }
    // Taken before the server tries, so that a removal (type 0) or a replacement by the server's
    // own socket shows afterwards.
    const mode_t type = typeOf(path);

    IdentServer server([] { return QELVO_IDENTIFICATION; });
    QVERIFY(!server.listen());
    QVERIFY(!server.isListening());
    QCOMPARE(typeOf(path), type);
    std::uint32_t answer = 0;
    // In the listener row somebody does send four bytes, so the failure has to come from whose
    // listener it is and not from silence.
    QVERIFY(!IdentServer::query(answer, 500));
    if (what == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }
    // In the other rows no process was started, and this does nothing.
    listener.kill();
    listener.waitForFinished();
    if (what == "folder")
        QDir().rmdir(path);
    // The path is shared with the following tests and has to be free again. QFile::remove() does
    // not take away a folder, hence the rmdir() before it.
    QFile::remove(path);
}

void TestShell::onlyAPrivateFolderIsServed_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("served");
    // An unfit runtime folder is passed over for a private one in the
    // temporary folder; nothing is ever made in the unfit one.
    QTest::newRow("no runtime folder") << "unset" << true;
    QTest::newRow("runtime folder open to all") << "open" << true;
    QTest::newRow("runtime folder of another user") << "foreign" << true;
    QTest::newRow("no runtime folder, and the fallback is another user's") << "foreign fallback" << false;
}

void TestShell::onlyAPrivateFolderIsServed()
{
    QFETCH(QString, runtime);
    QFETCH(bool, served);
    if (runtime.startsWith("foreign") && ::geteuid() != 0)
        QSKIP("needs root to act as another user");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray tempPath = QFile::encodeName(temp.path());
    // Without XDG_RUNTIME_DIR, QStandardPaths falls back to a folder "runtime-<user>" in the
    // temporary folder, for root "runtime-root". The fallback rows use that name; the others make
    // a folder "run" and point the variable at it.
    const bool fallback = runtime == "unset" || runtime == "foreign fallback";
    const QString folder = temp.filePath(fallback ? "runtime-" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) : "run");
    const QByteArray folderPath = QFile::encodeName(folder);
    // In the "unset" row the folder is not made here, so it has to come into being when the server
    // listens.
    if (runtime != "unset") {
        QVERIFY(QDir().mkdir(folder));
        if (runtime == "open") {
            // Set separately, because the umask would cut bits from the mode mkdir() asks for.
            QCOMPARE(::chmod(folderPath.constData(), 0777), 0);
        } else {
            // The mode is as it should be, so the owner is the one thing wrong with the folder.
            QCOMPARE(::chmod(folderPath.constData(), 0700), 0);
            QCOMPARE(::chown(folderPath.constData(), ANOTHER_USER, ANOTHER_USER), 0);
        }
    }
    // TMPDIR moves the fallback into this test's own folder. Both scopes come before the server,
    // so the variables are put back after it is gone, also when a check fails and leaves the
    // function early.
    EnvironmentScope tmp("TMPDIR", &tempPath);
    EnvironmentScope xdg("XDG_RUNTIME_DIR", fallback ? nullptr : &folderPath);

    IdentServer server([] { return QELVO_IDENTIFICATION; });
    QCOMPARE(server.listen(), served);
    QCOMPARE(server.isListening(), served);
    // Neither the temporary folder itself nor the unfit runtime folder may have received a socket.
    QVERIFY(!QFile::exists(temp.filePath("qelvo.ident")));
    if (runtime != "unset")
        QVERIFY(!QFile::exists(folder + "/qelvo.ident"));
    if (served) {
        const QString path = IdentServer::socketPath();
        QVERIFY2(path.startsWith(temp.path() + "/runtime-"), qPrintable(path));
        QCOMPARE(typeOf(path), mode_t(S_IFSOCK));
        struct stat info {};
        // The folder around the socket must be this user's and closed to all others. lstat() would
        // show a link in its place as a link.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
}

// Widgets need a full QApplication, so this test runs on a platform plugin, unlike the port
// command tests.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
