/*
 * Checks that a TessarineDocument keeps its own flags and those of its serial and TCP hosts in
 * step, and when it refuses to change the HDB-DOS mapping. Each test builds a document from a fake
 * environment and a shared port watcher, changes it through its setters, and compares the
 * document's flag with both hosts' flags at once. A mapping change needs both drivers without a
 * requested connection and both hosts between frames. Logging and connection type have no such
 * condition in these tests.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"
#include "QtTestApplication.h"
#include "TemporaryFolder.h"

namespace {

using ConnectionType = TessarineDocument::ConnectionType;

// Supplies what a document is built from. Documents are locals of the test bodies, so they are
// destroyed before the watcher and the fakes they were given.
class DocumentTest : public ::testing::Test {
  protected:
    DocumentTest() { qtTestApplication(); }

    // Takes the scheduler, clock and console from the fakes and leaves the last two members empty.
    // Replacement drivers are built from it as well as documents.
    TessarineHostEnvironment hostEnvironment() { return {env.scheduler, env.clock, env.console, {}, {}}; }

    // The document's flags and both hosts' flags, in that order.
    std::array<bool, 3> mapping(const TessarineDocument& document) const {
        // Comparing all three values together makes a test fail if just one host falls out of step
        // with the document.
        return {document.hdbDOSMapping(), document.serialDriver().host().hdbDOSMapping(),
                document.tcpDriver().host().hdbDOSMapping()};
    }
    std::array<bool, 3> logging(const TessarineDocument& document) const {
        return {document.detailedOpcodeLogging(), document.serialDriver().host().detailedOpcodeLogging(),
                document.tcpDriver().host().detailedOpcodeLogging()};
    }

    FakeEnvironment env;
    // Made after the application object: the watcher's notifiers and timers need it.
    QCoreApplication& application = qtTestApplication();
    // Declared after the application reference because members are constructed in declaration
    // order.
    SerialPortWatcher ports;
};

constexpr std::array<bool, 3> allOff{false, false, false};
constexpr std::array<bool, 3> allOn{true, true, true};

} // namespace

TEST(TessarineDocumentConnectionType, IsCodedAsItsRawValue) {
    EXPECT_EQ(TessarineDocument::allConnectionTypes,
              (std::array{ConnectionType::serial, ConnectionType::network}));
    EXPECT_EQ(TessarineDocument::rawValue(ConnectionType::serial), QStringLiteral("serial"));
    EXPECT_EQ(TessarineDocument::rawValue(ConnectionType::network), QStringLiteral("network"));
    // The round trip covers the listed types, so a type added to the list without a matching raw
    // value fails here.
    for (ConnectionType type : TessarineDocument::allConnectionTypes) {
        EXPECT_EQ(TessarineDocument::connectionTypeFromRawValue(TessarineDocument::rawValue(type)), type);
    }
    // The match is exact: empty text, another case, another word and a trailing space all give no
    // type.
    for (const char* other : {"", "Serial", "tcp", "network "}) {
        EXPECT_FALSE(TessarineDocument::connectionTypeFromRawValue(QString::fromUtf8(other))) << other;
    }
}

TEST_F(DocumentTest, ANewDocumentHasItsTypeAndEverythingOff) {
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::network);
    EXPECT_EQ(document.connectionType(), ConnectionType::network);
    EXPECT_EQ(mapping(document), allOff);
    EXPECT_EQ(logging(document), allOff);
    // The drivers have separate hosts, so a flag set on one does not reach the other by itself;
    // the document has to set both.
    EXPECT_NE(&document.serialDriver().host(), &document.tcpDriver().host());
    EXPECT_FALSE(document.serialDriver().connectionRequested());
    EXPECT_FALSE(document.tcpDriver().connectionRequested());
    EXPECT_TRUE(document.canChangeDiskMapping());
}

TEST_F(DocumentTest, TheMappingChangesOnAllThreeOnceWhenNothingIsGoingOn) {
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::serial);
    QSignalSpy spy(&document, &TessarineDocument::hdbDOSMappingChanged);
    document.setHDBDOSMapping(true);
    EXPECT_EQ(mapping(document), allOn);
    EXPECT_EQ(spy.count(), 1);
    // Assigning the value it already has emits nothing, so the count stays at 1 until the mapping
    // really changes.
    document.setHDBDOSMapping(true);
    EXPECT_EQ(spy.count(), 1);
    document.setHDBDOSMapping(false);
    EXPECT_EQ(mapping(document), allOff);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(DocumentTest, TheMappingStaysWhileASerialDriverWantsAConnection) {
    TemporaryFolder folder;
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::serial);
    QSignalSpy spy(&document, &TessarineDocument::hdbDOSMappingChanged);
    // A port that is not there: the driver still wants it and waits.
    document.serialDriver().configure(QString::fromStdString(folder.file("missing")), 57600, false);
    document.serialDriver().connect();
    ASSERT_TRUE(document.serialDriver().isWaitingForPort());

    // Waiting for a port is enough to block the change, although nothing has been opened. The
    // refusal is silent: no flag moves and no signal is sent.
    EXPECT_FALSE(document.canChangeDiskMapping());
    document.setHDBDOSMapping(true);
    EXPECT_EQ(mapping(document), allOff);
    EXPECT_EQ(spy.count(), 0);

    // Stopping withdraws the request, and the very next assignment succeeds without the event loop
    // running in between.
    document.serialDriver().stop();
    document.setHDBDOSMapping(true);
    EXPECT_EQ(mapping(document), allOn);
}

TEST_F(DocumentTest, TheMappingStaysWhileATCPDriverWantsAConnection) {
    // Listening without a port number lets the system pick a free one, which is why the port is
    // read from the server afterwards.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::network);
    document.tcpDriver().connect(QStringLiteral("127.0.0.1"), server.serverPort());
    // The test does not wait for the link to be established: the request alone must hold the
    // mapping.
    ASSERT_TRUE(document.tcpDriver().connectionRequested());

    EXPECT_FALSE(document.canChangeDiskMapping());
    document.setHDBDOSMapping(true);
    EXPECT_EQ(mapping(document), allOff);
    document.tcpDriver().stop();
    EXPECT_TRUE(document.canChangeDiskMapping());
}

// The document's type stays serial in both rounds, so the TCP host's round shows that the
// unselected connection blocks the change too.
TEST_F(DocumentTest, TheMappingStaysWhileEitherHostHoldsGuestBytes) {
    for (bool onSerialHost : {true, false}) {
        SCOPED_TRACE(onSerialHost ? "serial host" : "TCP host");
        TessarineDocument document(hostEnvironment(), ports, ConnectionType::serial);
        TessarineHost& host = onSerialHost ? document.serialDriver().host() : document.tcpDriver().host();
        // Half a read-extended frame.
        host.send(Bytes{0xD2, 0x00});
        // Makes sure the two bytes really left the host in mid-frame; otherwise the refusal below
        // would prove nothing.
        ASSERT_FALSE(host.isAtDiskChangeBoundary());

        EXPECT_FALSE(document.canChangeDiskMapping());
        document.setHDBDOSMapping(true);
        EXPECT_EQ(mapping(document), allOff);

        // Dropping the partial frame puts the host back on a boundary, so the same assignment that
        // was refused now reaches all three.
        host.resetWireFramingAfterDisconnect();
        document.setHDBDOSMapping(true);
        EXPECT_EQ(mapping(document), allOn);
    }
}

TEST_F(DocumentTest, LoggingAndTypeAreAnnouncedOnEveryAssignment) {
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::serial);
    QSignalSpy loggingSpy(&document, &TessarineDocument::detailedOpcodeLoggingChanged);
    QSignalSpy typeSpy(&document, &TessarineDocument::connectionTypeChanged);

    document.setDetailedOpcodeLogging(true);
    EXPECT_EQ(logging(document), allOn);
    document.setDetailedOpcodeLogging(true);
    // Unlike the mapping, logging signals even when the value stays the same: two assignments of
    // true give two signals.
    EXPECT_EQ(loggingSpy.count(), 2);
    document.setDetailedOpcodeLogging(false);
    EXPECT_EQ(logging(document), allOff);

    // The document is already serial, yet this assignment counts as well, which makes two signals
    // with the next one.
    document.setConnectionType(ConnectionType::serial);
    document.setConnectionType(ConnectionType::network);
    EXPECT_EQ(typeSpy.count(), 2);
    EXPECT_EQ(document.connectionType(), ConnectionType::network);
    // The type only records the user's choice: no driver is touched.
    EXPECT_FALSE(document.tcpDriver().connectionRequested());
}

TEST_F(DocumentTest, AReplacedDriverTakesTheDocumentsFlags) {
    TessarineDocument document(hostEnvironment(), ports, ConnectionType::serial);
    // Both flags are set before the new drivers exist, so the new hosts can get them only when the
    // document takes the drivers over.
    document.setDetailedOpcodeLogging(true);
    document.setHDBDOSMapping(true);
    QSignalSpy serialSpy(&document, &TessarineDocument::serialDriverChanged);
    QSignalSpy tcpSpy(&document, &TessarineDocument::tcpDriverChanged);

    auto serial = std::make_unique<TessarineSerialDriver>(hostEnvironment(), ports);
    auto tcp = std::make_unique<TessarineTCPDriver>(hostEnvironment());
    // The addresses are taken before ownership moves into the document, to check later that it
    // holds these very drivers.
    TessarineSerialDriver* newSerial = serial.get();
    TessarineTCPDriver* newTCP = tcp.get();
    document.setSerialDriver(std::move(serial));
    document.setTcpDriver(std::move(tcp));

    EXPECT_EQ(&document.serialDriver(), newSerial);
    EXPECT_EQ(&document.tcpDriver(), newTCP);
    EXPECT_EQ(serialSpy.count(), 1);
    EXPECT_EQ(tcpSpy.count(), 1);
    // Reads the flags from the new hosts, since the document now returns the replaced drivers.
    EXPECT_EQ(mapping(document), allOn);
    EXPECT_EQ(logging(document), allOn);
}
