#include "Chat/ChatErrors.h"
#include "Worlds/QtPrinters.h"

#include <gtest/gtest.h>

using namespace corvid;
using namespace Qt::Literals::StringLiterals;

namespace {

QString advice(int status, const QByteArray &body = {}, const QByteArray &retryAfter = {}) {
    return chat::adviceOn({status, body, retryAfter}, u"llama"_s);
}

} // namespace

TEST(ChatErrors, theServersMessageIsFoundWhereServersPutIt) {
    for (const char *body :
         {R"({"error":{"message":"No such model"}})", R"({"error":"No such model"})",
          R"({"message":"No such model"})", R"({"detail":"No such model"})",
          R"({"error":{"code":"No such model"}})", " No such model\n",
          "data: {\"error\":{\"message\":\"No such model\"}}\n\n"})
        EXPECT_EQ(chat::serverMessage(body), u"No such model") << body;
}

TEST(ChatErrors, whatIsNotMeantForPeopleIsNoMessage) {
    for (const QByteArray &body :
         {QByteArray(), QByteArray("<html>Not found</html>"), QByteArray("{}"), QByteArray("[1]"),
          QByteArray(R"({"error":7})"), QByteArray("{\"error\": {\"mess"), QByteArray("a\0b", 3)})
        EXPECT_EQ(chat::serverMessage(body), u"") << body.constData();
}

TEST(ChatErrors, aMessageIsCutBehind500CharactersAndNeverWithinOne) {
    EXPECT_EQ(chat::serverMessage(QByteArray(500, 'x')).size(), 500);
    EXPECT_EQ(chat::serverMessage(QByteArray(501, 'x')), QString(500, u'x') + u'…');
    EXPECT_EQ(chat::serverMessage(QByteArray(499, 'x') + "😀😀"), QString(499, u'x') + u'…');
}

TEST(ChatErrors, everyStatusSaysWhatToDo) {
    const std::vector<std::pair<int, QString>> rows{
        {304, u"The server points elsewhere without"_s},
        {400, u"The server does not understand the request. Is “llama” the name"_s},
        {401, u"The server does not accept the API key."_s},
        {403, u"The server knows the API key"_s},
        {404, u"There is no model “llama” here, or the Base URL lacks a part: most end in /v1."_s},
        {422, u"The server does not understand the request."_s},
        {429, u"Too many requests, or the account has nothing left."_s},
        {500, u"The server has a problem of its own. Ask again later."_s},
        {503, u"The server has a problem of its own."_s},
        {199, u"That is no answer of a chat endpoint."_s},
    };
    for (const auto &[status, beginning] : rows)
        EXPECT_TRUE(advice(status).startsWith(beginning)) << status << advice(status).toStdString();
    EXPECT_TRUE(advice(401, "why").endsWith(u"\n\nThe server says: why"));
}

TEST(ChatErrors, aServerThatWantsAPauseIsToldWithItsOwnTime) {
    EXPECT_EQ(advice(429, {}, "20"), u"Too many requests. Ask again in 20 seconds.");
    EXPECT_EQ(advice(429, {}, "Wed, 21 Oct 2026 07:28:00 GMT"),
              u"Too many requests. Ask again at Wed, 21 Oct 2026 07:28:00 GMT.");
    EXPECT_LT(advice(429, {}, QByteArray(9999, 'x')).size(), 200);
    EXPECT_TRUE(advice(503, {}, "7").endsWith(u"Ask again in 7 seconds."));
}

TEST(ChatErrors, aRedirectIsToldWithItsAddressButNoPassword) {
    chat::Refusal refusal{302};
    refusal.redirect = QUrl(u"https://user:secret@other.example/x"_s);
    const QString text = chat::adviceOn(refusal, {});
    EXPECT_TRUE(text.startsWith(u"The server points to https://other.example/x. The key was not "
                                "sent there."))
        << text.toStdString();
    refusal.redirect = QUrl(u"https://other.example/"_s + QString(9999, u'x'));
    EXPECT_LT(chat::adviceOn(refusal, {}).size(), 500);
}

TEST(ChatErrors, anAnswerWithoutTextIsToldFromWhatIsNoAnswer) {
    EXPECT_EQ(chat::adviceOnNoAnswer("data: {\"choices\":[]}\n\ndata: [DONE]\n\n"),
              u"The model's answer is empty.");
    EXPECT_TRUE(chat::adviceOnNoAnswer("<html>").startsWith(u"What came back is no answer"));
    EXPECT_TRUE(chat::adviceOnNoAnswer("data: {\"error\":{\"message\":\"overloaded\"}}\n")
                    .endsWith(u"The server says: overloaded"));
}
