#pragma once
// An OpenID provider played by the test on loopback: discovery, a key set
// with a key made for the run, the token endpoint with both grants, and a
// "browser" that completes its authorization page as the test tells it.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "auth/oidc.h"
#include "base/json.h"
#include "platform/clock.h"
#include "support/http_server.h"
#include "support/rsa_signer.h"

namespace vk::test {

class FakeProvider {
 public:
  // How the token endpoint wants the client to authenticate.
  enum class ClientAuth { Basic, Form };
  // What the browser does with the authorization page.
  enum class Browser { Approve, Deny, NoState, WrongStateThenApprove, Nothing };

  explicit FakeProvider(Clock& clock, std::string client_id = "veskari-test", std::string client_secret = "s3cret");

  std::string Issuer() const { return server_.Origin(); }

  // Knobs, set before a flow.
  ClientAuth client_auth = ClientAuth::Basic;
  Browser browser = Browser::Approve;
  Json claims = {{"sub", "user-1"},
                 {"name", "Ada Lovelace"},
                 {"email", "ada@example.org"},
                 {"email_verified", true},
                 {"picture", "https://example.org/ada.png"}};
  Json claim_overrides = Json::object();  // merged into the ID token; null removes a claim
  bool sign_with_stranger = false;        // signs with a key the key set does not hold
  bool omit_id_token = false;
  bool omit_refresh_token = false;
  bool wrong_nonce = false;
  std::string rotate_refresh_to;  // the refresh grant answers this refresh token
  std::string refresh_error;      // the refresh grant answers this OAuth error

  // Refresh tokens the token endpoint accepts.
  void AcceptRefresh(const std::string& token);

  // What the test can look at afterwards.
  struct TokenCall {
    std::map<std::string, std::string> form;
    std::string authorization;
    int status = 0;
  };
  std::vector<TokenCall> TokenCalls();
  std::vector<std::string> Opened();               // authorization URLs the browser was given
  std::map<std::string, std::string> LastQuery();  // of the last authorization URL
  std::string LastCallbackBody();
  int LastCallbackStatus();
  int Requests();

  // The manager's browser-opening function.
  void Open(const std::string& url);

  // An ID token for the claims, signed by the provider's key (or a stranger's).
  std::string MintIdToken(const Json& extra, const std::string& nonce);

 private:
  ServerResponse Handle(const ServerRequest& r);
  ServerResponse Token(const ServerRequest& r);
  Json Claims(const std::string& nonce);

  Clock& clock_;
  std::string client_id_, client_secret_;
  RsaSigner key_, stranger_;
  std::mutex mu_;
  struct Grant {
    std::string nonce, challenge, redirect_uri;
  };
  std::map<std::string, Grant> codes_;
  std::set<std::string> refresh_;
  std::vector<TokenCall> token_calls_;
  std::vector<std::string> opened_;
  std::string callback_body_;
  int callback_status_ = 0;
  int requests_ = 0;
  int serial_ = 0;
  HttpServer server_;  // last: it serves with everything above in place
};

}  // namespace vk::test
