// Logging in to the test server with a password: a wrong one is refused in
// one line that never shows it, a right one percent-encoded in the URI is
// read as libpq decodes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/store/postgres/connection.h"
#include "postgres_world.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A role that must give its password (the test server asks it of members
// of password_login), dropped at the end.
class PasswordRole : public testing::Test {
 protected:
  PasswordRole() : role_("tarvos_pw_" + std::to_string(getpid())) {
    host::exec_postgres(schema_.admin_connection(),
                        ("CREATE ROLE " + role_ + " LOGIN PASSWORD 'p@ss/w:rd?&%' IN ROLE password_login").c_str());
  }
  ~PasswordRole() override {
    host::exec_postgres(schema_.admin_connection(), ("DROP ROLE IF EXISTS " + role_).c_str());
  }

  // The test server's URI without its user.
  static std::string uri_without_user() {
    std::string uri = test_support::test_server_uri();
    const std::string user = "&user=postgres";
    if (uri.rfind(prefix, 0) != 0 || uri.find(user) == std::string::npos)
      throw std::runtime_error("the test server URI is not of the form pg-test-server.sh prints: " + uri);
    return uri.erase(uri.find(user), user.size());
  }

  // The test server's URI with the role and a password in its user
  // information, as a user would write it.
  std::string uri_with_login(const std::string& encoded_password) const {
    return "postgresql://" + role_ + ":" + encoded_password + "@/" + uri_without_user().substr(prefix.size());
  }

  static constexpr std::string_view prefix = "postgresql:///";

  test_support::PostgresTestSchema schema_;
  std::string role_;
};

TEST_F(PasswordRole, WrongPasswordIsOneLineThatShowsTheUriMaskedAndNoPassword) {
  const std::string uri = uri_with_login("Wr0ng-Secret");
  try {
    host::open_postgres(uri);
    ADD_FAILURE() << "logged in with a wrong password";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_THAT(message, HasSubstr("postgresql://" + role_ + ":***@/"));
    EXPECT_THAT(message, HasSubstr("password authentication failed"));
    EXPECT_THAT(message, Not(HasSubstr("Wr0ng-Secret")));
    EXPECT_THAT(message, Not(HasSubstr("\n")));
  }
}

TEST_F(PasswordRole, PasswordFromTheEnvironmentIsNeverShownEvenAsTheUserName) {
  // The user and a wrong password from the environment, the password being
  // the user's own name: the server's "failed for user ..." would show it.
  setenv("PGUSER", role_.c_str(), 1);
  setenv("PGPASSWORD", role_.c_str(), 1);
  try {
    host::open_postgres(uri_without_user());
    ADD_FAILURE() << "logged in with a wrong password";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("password authentication failed")) << e.what();
    EXPECT_THAT(std::string(e.what()), Not(HasSubstr(role_))) << e.what();
  }
  unsetenv("PGUSER");
  unsetenv("PGPASSWORD");
}

TEST_F(PasswordRole, PercentEncodedPasswordLogsIn) {
  host::PostgresConnection connection = host::open_postgres(uri_with_login("p%40ss%2Fw%3Ard%3F%26%25"));
  EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK);
  EXPECT_EQ(std::string(PQuser(connection.get())), role_);
}

}  // namespace
