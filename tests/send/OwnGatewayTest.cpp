// The user's own SMS gateway: placeholders, the request bytes at a real TLS server, the verdicts,
// TLS refusals, a stalled server, tinyproxy's CONNECT, and the dispatcher's choice.
#include <gtest/gtest.h>

#include "HttpsTestServer.h"
#include "SendTestSupport.h"
#include "gateway-sim/GatewaySimulator.h"
#include "net/TlsStream.h"
#include "send/OwnGatewaySender.h"
#include "send/Sender.h"
#include "store/Windows1250.h"

#include <openssl/x509_vfy.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Encoding = COwnGatewaySender::Encoding;

std::string W(const char* utf8)
{
    return windows1250::FromUtf8Lossy(utf8);
}

TEST(OwnGatewayFillTest, PlaceholdersAreEncodedForWhereTheyStand)
{
    const std::string number = "+48602123456";
    const std::string text = "a b+\"\xC4\x87\r\n{x}"; // UTF-8 "a b+"ć" CR LF "{x}"
    const std::string sign = "Jan & Co";
    const struct
    {
        const char* templ;
        Encoding encoding;
        std::string filled;
    } cases[] = {
        {"to={number}&d={number_digits}&m={text}&s={signature}", Encoding::Form,
         "to=%2B48602123456&d=48602123456&m=a+b%2B%22%C4%87%0D%0A%7Bx%7D&s=Jan+%26+Co"},
        {"/s?m={text}&to={number}&again={number}", Encoding::Url,
         "/s?m=a%20b%2B%22%C4%87%0D%0A%7Bx%7D&to=%2B48602123456&again=%2B48602123456"},
        {"{\"to\":\"{number}\",\"m\":\"{text}\",\"s\":\"{signature}\"}", Encoding::Json,
         "{\"to\":\"+48602123456\",\"m\":\"a b+\\\"\xC4\x87\\r\\n{x}\",\"s\":\"Jan & Co\"}"},
        {"{text}", Encoding::Raw, text},
        // Not placeholders: a lone brace, an unknown name, an unclosed one, a brace at the end.
        {"{ {to} {number {", Encoding::Form, "{ {to} {number {"},
        {"", Encoding::Form, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COwnGatewaySender::Fill(c.templ, number, text, sign, c.encoding), c.filled) << c.templ;

    EXPECT_EQ(COwnGatewaySender::Encode("\x01\x1F\\", Encoding::Json), "\\u0001\\u001F\\\\");
    EXPECT_EQ(COwnGatewaySender::Encode("-._~*", Encoding::Url), "-._~%2A");
    EXPECT_EQ(COwnGatewaySender::BodyEncoding("application/x-www-form-urlencoded"), Encoding::Form);
    EXPECT_EQ(COwnGatewaySender::BodyEncoding("Application/JSON; charset=utf-8"), Encoding::Json);
    EXPECT_EQ(COwnGatewaySender::BodyEncoding("application/vnd.sms+json"), Encoding::Json);
    EXPECT_EQ(COwnGatewaySender::BodyEncoding("text/plain"), Encoding::Raw);
}

TEST(OwnGatewayFillTest, HeaderValuesAreHiddenNamesStay)
{
    EXPECT_EQ(own_gateway::HideHeaderValues("Authorization: Bearer T0K3N\r\n\r\nX-Key:abc\nbroken line"),
              "Authorization: ***\nX-Key: ***\n***");
    EXPECT_EQ(own_gateway::HideHeaderValues(""), "");
}

TEST(TlsReasonTest, VerificationResultsInPolish)
{
    const struct
    {
        long result;
        const char* reason; // UTF-8
    } cases[] = {
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "certyfikat serwera nie jest zaufany"},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "certyfikat serwera nie jest zaufany"},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "certyfikat serwera nie jest zaufany"},
        {X509_V_ERR_HOSTNAME_MISMATCH, "certyfikat wystawiono dla innej nazwy serwera"},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, "certyfikat wystawiono dla innej nazwy serwera"},
        {X509_V_ERR_CERT_HAS_EXPIRED, "certyfikat wygasł"},
        {X509_V_ERR_CERT_NOT_YET_VALID, "certyfikat serwera nie jest jeszcze ważny"},
        // A result the program has no words of its own for: still Polish, never OpenSSL's text.
        {X509_V_ERR_CERT_REVOKED, "certyfikat serwera nie przeszedł sprawdzenia (kod 23)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTlsStream::VerifyReason(c.result), W(c.reason)) << c.result;
}

class OwnGatewayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(certs.Make(why)) << why;
        ASSERT_TRUE(server.Start(certs.ServerCert(), certs.ServerKey(), why)) << why;
        env.signature = "Jan Kowalski";
        Set("CaFile", certs.CaFile());
        Set("Url", "https://127.0.0.1:" + Port() + "/api/sms");
        Set("Body", "to={number}&message={text}&from={signature}");
        Set("Headers", "Authorization: Bearer T0K3N");
        gateway.SetTimeouts(ShortTimeouts());
    }
    void Set(const std::string& n, const std::string& v) { env.store.SetString("Gateway", n, v); }
    std::string Port() const { return std::to_string(server.Port()); }
    std::string FormRequest() const
    {
        return "POST /api/sms HTTP/1.1\r\n"
               "Host: 127.0.0.1:" +
               Port() +
               "\r\n"
               "User-Agent: Brivantel/1.0\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: 106\r\n"
               "Authorization: Bearer T0K3N\r\n"
               "Connection: close\r\n"
               "\r\n"
               "to=%2B48602123456&message=Za%C5%BC%C3%B3%C5%82%C4%87+g%C4%99%C5%9Bl%C4%85+ja%C5%BA%C5%84"
               "&from=Jan+Kowalski";
    }

    TestCertificates certs;
    HttpsTestServer server;
    TestSendEnvironment env;
    COwnGatewaySender gateway{env};
};

TEST_F(OwnGatewayTest, FormProviderGetsTheseBytesOverTls)
{
    const auto outcome = gateway.Deliver("+48602123456", W("Zażółć gęślą jaźń"));
    EXPECT_TRUE(outcome.delivered) << outcome.reason;
    EXPECT_EQ(outcome.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(outcome.body, "OK");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], FormRequest());
}

TEST_F(OwnGatewayTest, JsonProviderGetsTheseBytesOverTls)
{
    Set("Url", "https://127.0.0.1:" + Port() + "/v1/sms?from={signature}#ignored");
    Set("Body", "{\"to\":\"{number_digits}\",\"text\":\"{text}\",\"ref\":\"{x}\"}");
    Set("ContentType", "application/json; charset=utf-8");
    Set("Headers", "X-Api-Key: k3y\r\n\r\n  Accept: application/json  \r\n");
    Set("Success", "\"status\":\"queued\"");
    server.SetReply(HttpsTestServer::Reply(201, "Created", "{\"id\":7,\"status\":\"queued\"}"));
    const auto outcome = gateway.Deliver("+48602123456", W("Cena \"5 zł\"\r\nok\\"));
    EXPECT_TRUE(outcome.delivered) << outcome.reason;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(
        server.Requests()[0],
        "POST /v1/sms?from=Jan%20Kowalski HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
            Port() +
            "\r\n"
            "User-Agent: Brivantel/1.0\r\n"
            "Content-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 64\r\n"
            "X-Api-Key: k3y\r\n"
            "Accept: application/json\r\n"
            "Connection: close\r\n"
            "\r\n"
            "{\"to\":\"48602123456\",\"text\":\"Cena \\\"5 z\xC5\x82\\\"\\r\\nok\\\\\",\"ref\":\"{x}\"}");
}

TEST_F(OwnGatewayTest, PlainGetDirectAndThroughAProxyInAbsoluteForm)
{
    HttpsTestServer plain;
    std::string why;
    ASSERT_TRUE(plain.Start("", "", why)) << why;
    const std::string port = std::to_string(plain.Port());
    Set("Method", "get");
    Set("Url", "http://127.0.0.1:" + port + "/send?to={number}&msg={text}&to2={number}");
    ASSERT_TRUE(gateway.Send("+48602123456", W("a b+ć"))) << gateway.LastOutcome().reason;
    // The proxy is played by the same server, so the request is seen as the proxy gets it.
    env.UseProxy("127.0.0.1", plain.Port());
    Set("Url", "http://sms.bramka.example/send?to={number}");
    ASSERT_TRUE(gateway.Send("+48602123456", "x")) << gateway.LastOutcome().reason;
    const auto requests = plain.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /send?to=%2B48602123456&msg=a%20b%2B%C4%87&to2=%2B48602123456 HTTP/1.1\r\n"
                           "Host: 127.0.0.1:" +
                               port +
                               "\r\n"
                               "User-Agent: Brivantel/1.0\r\n"
                               "Authorization: Bearer T0K3N\r\n"
                               "Connection: close\r\n\r\n");
    EXPECT_EQ(requests[1], "GET http://sms.bramka.example/send?to=%2B48602123456 HTTP/1.1\r\n"
                           "Host: sms.bramka.example\r\n"
                           "User-Agent: Brivantel/1.0\r\n"
                           "Authorization: Bearer T0K3N\r\n"
                           "Connection: close\r\n\r\n");
}

TEST_F(OwnGatewayTest, TlsThroughTinyproxyWithConnect)
{
    Tinyproxy proxy;
    std::string why;
    ASSERT_TRUE(proxy.Start(why)) << why;
    env.UseProxy("127.0.0.1", proxy.Port());
    const auto outcome = gateway.Deliver("+48602123456", W("Zażółć gęślą jaźń"));
    EXPECT_TRUE(outcome.delivered) << outcome.reason;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], FormRequest());
}

TEST_F(OwnGatewayTest, VerdictsComeFromTheStatusAndTheSuccessText)
{
    const struct
    {
        std::string reply;
        const char* success; // UTF-8
        bool delivered;
        std::string reason; // UTF-8
    } cases[] = {
        {HttpsTestServer::Reply(401, "Unauthorized", "bad token"), "", false,
         "bramka odrzuciła wiadomość: HTTP/1.1 401 Unauthorized"},
        {HttpsTestServer::Reply(500, "Internal Server Error", "OK"), "OK", false,
         "bramka odrzuciła wiadomość: HTTP/1.1 500 Internal Server Error"},
        {"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/elsewhere\r\nContent-Length: 0\r\n\r\n", "",
         false,
         "bramka odesłała do innego adresu, a program nie idzie za przekierowaniem: HTTP/1.1 302 Found"},
        {HttpsTestServer::Reply(200, "OK", "{\"status\":\"error\"}"), "\"status\":\"queued\"", false,
         "w odpowiedzi bramki nie ma tekstu potwierdzenia"},
        {HttpsTestServer::Reply(200, "OK", "{\"status\":\"queued\"}"), "\"status\":\"queued\"", true, ""},
        {HttpsTestServer::Reply(204, "No Content", ""), "", true, ""},
        // Chunked, the success text cut between two chunks; the reply's own end is its last chunk.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"status\"\r\n"
         "A;x=1\r\n:\"queued\"}\r\n0\r\n\r\n",
         "\"status\":\"queued\"", true, ""},
        // The success text counts only when "nie" does not stand before it (blanks, line breaks,
        // no-break spaces and tags between them skipped).
        {HttpsTestServer::Reply(200, "OK", "Wiadomość nie została wysłana! Spróbuj ponownie."),
         "została wysłana", false, "w odpowiedzi bramki nie ma tekstu potwierdzenia"},
        {HttpsTestServer::Reply(200, "OK", "<p>Wiadomość <b>NIE</b>&nbsp;\r\n została wysłana</p>"),
         "została wysłana", false, "w odpowiedzi bramki nie ma tekstu potwierdzenia"},
        {HttpsTestServer::Reply(200, "OK", "Wiadomość nie\xC2\xA0została wysłana"), "została wysłana", false,
         "w odpowiedzi bramki nie ma tekstu potwierdzenia"},
        {HttpsTestServer::Reply(200, "OK", "Wiadomość została wysłana."), "została wysłana", true, ""},
        {HttpsTestServer::Reply(200, "OK", "Zadanie została wysłana"), "została wysłana", true, ""},
        // Head lines ended by a bare LF, and two interim replies before the real one.
        {"HTTP/1.1 200 OK\nContent-Length: 2\n\nOK", "OK", true, ""},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\n\n" + HttpsTestServer::Reply(200, "OK", "OK"),
         "OK", true, ""},
        // Cut short: before the Content-Length, before the last chunk, inside the head.
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nOK", "", false,
         "serwer 127.0.0.1:" + Port() + " przerwał odpowiedź: przysłał 2 z 100 bajtów"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n", "", false,
         "serwer 127.0.0.1:" + Port() + " przerwał odpowiedź przed jej ostatnią częścią"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "", false, "serwer zamknął połączenie bez odpowiedzi"},
        {"HTTP/1.1 200 OK\r\nX-Filler: " + std::string(70000, 'a') + "\r\n\r\nOK", "OK", false,
         "nagłówek odpowiedzi serwera jest dłuższy niż 64 KiB"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\nOK", "OK", false,
         "serwer 127.0.0.1:" + Port() + " przysłał odpowiedź bez czytelnej długości"},
    };
    for (const auto& c : cases) {
        server.SetReply(c.reply);
        Set("Success", W(c.success));
        const auto outcome = gateway.Deliver("+48602123456", "x");
        EXPECT_EQ(outcome.delivered, c.delivered) << c.reply.substr(0, 80);
        EXPECT_EQ(outcome.reason, W(c.reason.c_str())) << c.reply.substr(0, 80);
    }
    EXPECT_EQ(server.Requests().size(), std::size(cases)); // the redirect was not followed
}

TEST_F(OwnGatewayTest, UntrustedOrMisnamedCertificateOrOldTlsFailsWithItsReasonAndSendsNothing)
{
    HttpsTestServer otherName;
    HttpsTestServer oldTls;
    std::string why;
    ASSERT_TRUE(otherName.Start(certs.OtherNameCert(), certs.OtherNameKey(), why)) << why;
    ASSERT_TRUE(oldTls.Start(certs.ServerCert(), certs.ServerKey(), why, true)) << why;
    const struct
    {
        std::uint16_t port;
        std::string caFile;
        const char* reason;
    } cases[] = {
        {server.Port(), certs.OtherCaFile(), "TLS: certyfikat serwera nie jest zaufany"},
        {server.Port(), "", "TLS: certyfikat serwera nie jest zaufany"}, // the system's store
        {otherName.Port(), certs.CaFile(), "TLS: certyfikat wystawiono dla innej nazwy serwera"},
        {oldTls.Port(), certs.CaFile(), "TLS: serwer nie obsługuje TLS 1.2"},
    };
    for (const auto& c : cases) {
        Set("CaFile", c.caFile);
        Set("Url", "https://127.0.0.1:" + std::to_string(c.port) + "/api/sms");
        const auto outcome = gateway.Deliver("+48602123456", "x");
        EXPECT_FALSE(outcome.delivered);
        EXPECT_EQ(outcome.reason, W(c.reason));
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(otherName.Requests().empty());
    EXPECT_TRUE(oldTls.Requests().empty());
}

TEST_F(OwnGatewayTest, StalledServerFailsAtTheReadBoundAndPlainServerAtTheTlsPortToo)
{
    server.SetStalled(true);
    auto outcome = gateway.Deliver("+48602123456", "x");
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.reason, W("TLS: serwer nie odpowiedział w wyznaczonym czasie"));
    EXPECT_EQ(server.Requests().size(), 1u);

    HttpsTestServer plain; // speaks no TLS: the handshake waits for an answer that never comes
    std::string why;
    ASSERT_TRUE(plain.Start("", "", why)) << why;
    plain.SetStalled(true);
    Set("Url", "https://127.0.0.1:" + std::to_string(plain.Port()) + "/api/sms");
    outcome = gateway.Deliver("+48602123456", "x");
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.reason, W("TLS: serwer nie odpowiedział w wyznaczonym czasie"));
}

TEST_F(OwnGatewayTest, SettingsThatCannotWorkFailBeforeAnyConnection)
{
    const struct
    {
        const char* name;
        const char* value;
        const char* reason;
    } cases[] = {
        {"Url", "", "adres bramki musi zaczynać się od http:// albo https:// i wskazywać serwer"},
        {"Url", "ftp://127.0.0.1/",
         "adres bramki musi zaczynać się od http:// albo https:// i wskazywać serwer"},
        {"Url", "https://user:T0K3N@127.0.0.1/",
         "adres bramki musi zaczynać się od http:// albo https:// i wskazywać serwer"},
        {"Method", "PUT", "metoda bramki musi być GET albo POST"},
        {"Headers", "X-A: 1\nAuthorization Bearer T0K3N",
         "wiersz 2 dodatkowych nagłówków nie ma postaci \"Nazwa: wartość\""},
    };
    const auto stored = env.store;
    for (const auto& c : cases) {
        env.store = stored;
        Set(c.name, c.value);
        const auto outcome = gateway.Deliver("+48602123456", "x");
        EXPECT_FALSE(outcome.delivered);
        EXPECT_EQ(outcome.reason, W(c.reason)) << c.value;
        EXPECT_EQ(outcome.reason.find("T0K3N"), std::string::npos);
    }
    EXPECT_TRUE(server.Requests().empty());
}

class OwnGatewayDispatchTest : public OwnGatewayTest
{
protected:
    void SetUp() override
    {
        OwnGatewayTest::SetUp();
        ASSERT_TRUE(sim.Start());
        env.SetHosts(sim.HostValue(), sim.HostValue(), sim.HostValue());
        sender.SetTimeouts(ShortTimeouts());
    }
    CGatewaySimulator sim;
    CSender sender{env};
};

TEST_F(OwnGatewayDispatchTest, AskedFirstForTheNumbersItServesOnlyWhenEnabled)
{
    Set("Numbers", "+48602; +48 501");
    EXPECT_TRUE(sender.Send("+48602111222", "a", ROUTE_INTERNET)); // Era's prefix, off: Era
    ASSERT_EQ(sender.MethodList().size(), 3u);
    Set("Enabled", "1");
    EXPECT_TRUE(sender.Send("+48602111222", "b", ROUTE_INTERNET));
    EXPECT_TRUE(sender.Send("+48501111222", "c", ROUTE_INTERNET));
    EXPECT_TRUE(sender.Send("+48601111222", "d", ROUTE_INTERNET)); // not in Numbers: Plus
    EXPECT_FALSE(sender.Send("", "e", ROUTE_INTERNET));
    server.SetReply(HttpsTestServer::Reply(500, "Internal Server Error", ""));
    EXPECT_FALSE(sender.Send("+48602111222", "f", ROUTE_INTERNET)); // no second try elsewhere
    const auto m = sim.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].gateway, "Era");
    EXPECT_EQ(m[1].gateway, "Plus");
    EXPECT_EQ(server.Requests().size(), 3u);

    Set("Name", "Moja bramka");
    auto rows = sender.MethodList();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "Era GSM");
    EXPECT_EQ(rows[3].name, "Moja bramka");
    EXPECT_EQ(rows[3].address, "127.0.0.1");
    EXPECT_EQ(rows[3].prefixes, "+48602; +48 501");
    Set("Numbers", "");
    Set("Name", "");
    rows = sender.MethodList();
    EXPECT_EQ(rows[3].name, W("Własna bramka"));
    EXPECT_EQ(rows[3].prefixes, "wszystkie");
    server.SetReply(HttpsTestServer::Reply(200, "OK", ""));
    EXPECT_TRUE(sender.Send("+48601111222", "g", ROUTE_INTERNET)); // every number now
    EXPECT_EQ(sim.MessageCount(), 2u);
}

} // namespace

namespace {

// A reply ended by a reset is cut, over TLS as over plain TCP: never a whole reply.
TEST_F(OwnGatewayTest, ReplyEndedByAResetFails)
{
    HttpsTestServer plain;
    std::string why;
    ASSERT_TRUE(plain.Start("", "", why)) << why;
    for (HttpsTestServer* peer : {&server, &plain}) {
        const bool tls = peer == &server;
        Set("Url", std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer->Port()) +
                       "/api/sms");
        peer->SetReply("HTTP/1.1 200 OK\r\n\r\n" + std::string(200000, 'x'));
        peer->SetReset(true);
        const auto outcome = gateway.Deliver("+48602123456", "x");
        EXPECT_FALSE(outcome.delivered) << tls;
        EXPECT_NE(windows1250::ToUtf8(outcome.reason).find("zerwał połączenie"), std::string::npos)
            << tls << ": " << windows1250::ToUtf8(outcome.reason);
    }
}

// A server that streams "100 Continue" for ever: over TLS the data always waiting never let the
// deadline be seen. Both end after a handful of them, well within the exchange's limit.
TEST_F(OwnGatewayTest, StreamOfInterimRepliesEndsWithinTheLimit)
{
    HttpsTestServer plain;
    std::string why;
    ASSERT_TRUE(plain.Start("", "", why)) << why;
    for (HttpsTestServer* peer : {&server, &plain}) {
        const bool tls = peer == &server;
        Set("Url", std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(peer->Port()) +
                       "/api/sms");
        peer->SetReply("HTTP/1.1 100 Continue\r\n\r\n");
        peer->SetRepeated(true);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = gateway.Deliver("+48602123456", "x");
        EXPECT_LT(std::chrono::steady_clock::now() - start, ShortTimeouts().exchange) << tls;
        EXPECT_FALSE(outcome.delivered);
        EXPECT_EQ(windows1250::ToUtf8(outcome.reason), "serwer przysłał za dużo odpowiedzi wstępnych (1xx)")
            << tls;
    }
}

// Under TLS the deadline and the stop request are seen on every pass, also while decrypted data
// keeps arriving and no wait ever happens.
TEST_F(OwnGatewayTest, TlsReadsSeeTheDeadlineAndTheStopWhileDataKeepsComing)
{
    using namespace std::chrono_literals;
    server.SetReply(std::string(16384, 'x'));
    server.SetRepeated(true);
    for (const bool byStop : {false, true}) {
        CTcpSocket socket;
        std::atomic<bool> stop{false};
        socket.SetStopFlag(&stop);
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port()));
        CTlsStream tls(socket);
        ASSERT_TRUE(tls.Handshake("127.0.0.1", certs.CaFile())) << tls.ErrorText();
        ASSERT_TRUE(tls.SendAll("GET / HTTP/1.1\r\n\r\n"));
        const auto start = std::chrono::steady_clock::now();
        std::thread raise;
        if (byStop)
            raise = std::thread([&stop] {
                std::this_thread::sleep_for(300ms);
                stop = true;
            });
        else
            socket.SetDeadline(start + 300ms);
        // A byte at a time: a decrypted record holds thousands, so most reads find data waiting.
        char byte = 0;
        long n = 1;
        // The guard only keeps a failing run from spinning for ever.
        while (n > 0 && std::chrono::steady_clock::now() - start < 10s)
            n = tls.Receive(&byte, 1);
        if (raise.joinable())
            raise.join();
        EXPECT_EQ(n, -1) << byStop;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << byStop;
        EXPECT_EQ(windows1250::ToUtf8(tls.ErrorText()), byStop
                                                            ? "przerwano połączenie, bo program kończy pracę"
                                                            : "wymiana z serwerem trwała dłużej niż 1 s")
            << byStop;
    }
}

} // namespace
