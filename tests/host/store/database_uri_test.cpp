// The database argument's URI: recognised as naming PostgreSQL, shown with
// its password masked in every message, and refused before connecting when
// libpq would read its password differently from what the mask hides.
#include "host/store/database_uri.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/store/postgres/connection.h"
#include "outside/engines/database_argument.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(DatabaseUri, RecognisesThePrefixesLibpqReads) {
  using outside::Engine;
  EXPECT_EQ(outside::engine_of("postgresql://host/db"), Engine::postgres);
  EXPECT_EQ(outside::engine_of("postgres://host/db"), Engine::postgres);
  EXPECT_EQ(outside::engine_of("postgresql:///db?host=/tmp/socket"), Engine::postgres);
  EXPECT_EQ(outside::engine_of("payroll.db"), Engine::sqlite);
  EXPECT_EQ(outside::engine_of("/var/lib/postgresql://x"), Engine::sqlite);
  EXPECT_EQ(outside::engine_of("POSTGRESQL://host/db"), Engine::sqlite);  // libpq reads lower case only
  EXPECT_EQ(outside::engine_of("postgresql:/host/db"), Engine::sqlite);
}

TEST(DatabaseUri, MaskedUriHidesEveryPassword) {
  struct Case {
    const char* uri;
    const char* masked;
    const char* secret;  // must not appear in the masked URI
  };
  const Case cases[] = {
      {"postgresql://u:s3cret@host:5432/db?sslmode=require", "postgresql://u:***@host:5432/db?sslmode=require",
       "s3cret"},
      {"postgres://u:s3cret@host/db", "postgres://u:***@host/db", "s3cret"},
      {"postgresql://u:p%40ss%2Fw@host/db", "postgresql://u:***@host/db", "p%40"},
      {"postgresql://u:@host/db", "postgresql://u:***@host/db", nullptr},
      {"postgresql://u:s3cret@[::1]:5432/db", "postgresql://u:***@[::1]:5432/db", "s3cret"},
      {"postgresql://u:s3cret@h1:5432,h2:5433/db", "postgresql://u:***@h1:5432,h2:5433/db", "s3cret"},
      {"postgresql://u:s3cret@host/db?application_name=me@home", "postgresql://u:***@host/db?application_name=me@home",
       "s3cret"},
      {"postgresql://u@host/db?password=s3cret&sslmode=require", "postgresql://u@host/db?password=***&sslmode=require",
       "s3cret"},
      {"postgresql://u@host/db?sslmode=require&sslpassword=s3cret",
       "postgresql://u@host/db?sslmode=require&sslpassword=***", "s3cret"},
      {"postgresql://u@host/db?pass%77ord=s3cret", "postgresql://u@host/db?pass%77ord=***", "s3cret"},
      {"postgresql://u:one@host/db?password=two", "postgresql://u:***@host/db?password=***", "one"},
      // Reserved characters written unencoded inside a password: the mask
      // takes in all of it.
      {"postgresql://u:p@ss@host/db", "postgresql://u:***@host/db", "ss@"},
      {"postgresql://u:pa/ss@host/db", "postgresql://u:***@host/db", "pa/"},
      {"postgresql://u:p?x@host/db?password=y", "postgresql://u:***@host/db?password=***", "p?x"},
      // Nothing to hide.
      {"postgresql://u@host/db", "postgresql://u@host/db", nullptr},
      {"postgresql:///db?host=/tmp/x&port=5432&user=postgres", "postgresql:///db?host=/tmp/x&port=5432&user=postgres",
       nullptr},
      {"payroll:2021.db", "payroll:2021.db", nullptr},
      // A scheme in any case, which libpq does not read as a URI.
      {"POSTGRESQL://u:s3cret@host/db", "POSTGRESQL://u:***@host/db", "s3cret"},
      {"Postgres://u@host/db?PASSWORD=s3cret", "Postgres://u@host/db?PASSWORD=***", "s3cret"},
      {"postgresql://u@host/db?sslmode=require&SslPassword=s3cret",
       "postgresql://u@host/db?sslmode=require&SslPassword=***", "s3cret"},
      // Keyword/value strings, in any case and spacing; a quoted value whole.
      {"host=h password=s3cret dbname=p", "host=h password=*** dbname=p", "s3cret"},
      {"host=h PASSWORD = s3cret", "host=h PASSWORD = ***", "s3cret"},
      {"host=h password='s3 cr\\'et' user=u", "host=h password='***' user=u", "cr"},
      {"sslpassword=s3cret", "sslpassword=***", "s3cret"},
      {"mypassword=x", "mypassword=x", nullptr},
      // A URI within a message, the text after it masked with its password.
      {"cannot open postgresql://u:s3cret@host/db: refused", "cannot open postgresql://u:***@host/db: refused",
       "s3cret"},
  };
  for (const Case& c : cases) {
    const std::string masked = host::masked_uri(c.uri);
    EXPECT_EQ(masked, c.masked) << c.uri;
    if (c.secret) {
      EXPECT_THAT(masked, Not(HasSubstr(c.secret))) << c.uri;
    }
  }
}

TEST(DatabaseUri, PasswordsAreReadPercentDecoded) {
  EXPECT_EQ(host::uri_passwords("postgresql://u:p%40ss%2fw%3A@host/db?password=x%26y"),
            (std::vector<std::string>{"p@ss/w:", "x&y"}));
  EXPECT_EQ(host::uri_passwords("postgresql://u@host/db"), std::vector<std::string>{});
}

// What is refused as a path or a code and shown masked: a URI of either
// scheme in any case, a password keyword with its '=' even without a value.
TEST(DatabaseUri, ConnectionStringsAreToldFromPathsAndCodes) {
  for (const char* text : {"postgresql://h/db", "POSTGRES://h/db", "/tmp/postgresql://x",
                           "host=h password=", "password = x", "SSLPASSWORD=x"})
    EXPECT_TRUE(host::looks_like_connection_string(text)) << text;
  for (const char* text : {"payroll.db", "2023-03", "postgresql:/h/db", "mypassword=x", "password", "password.csv"})
    EXPECT_FALSE(host::looks_like_connection_string(text)) << text;
}

// Cut to a message's few dozen bytes, a value would show the start of a
// password no whole-password masking finds: it is masked first.
TEST(DatabaseUri, QuotedArgumentMasksBeforeItCuts) {
  const std::string quoted = host::quoted_argument("postgresql://postgres:Zebra-S3cret-pw@localhost/db");
  EXPECT_EQ(quoted, "'postgresql://postgres:***@localh\u2026' (38 bytes)");
  EXPECT_EQ(host::quoted_argument("E0130"), "'E0130'");
}

TEST(DatabaseUri, CommandLineArgumentIsMaskedInPlace) {
  struct Case {
    const char* argument;
    const char* after;
  };
  const Case cases[] = {
      {"postgresql://u:longpassword@host/db", "postgresql://u:***@host/db"},
      // A masked form longer than the argument is cut to the argument's length.
      {"postgresql://u:pw@h/db", "postgresql://u:***@h/d"},
      {"payroll.db", "payroll.db"},
  };
  for (const Case& c : cases) {
    std::vector<char> argument(c.argument, c.argument + std::strlen(c.argument) + 1);
    host::mask_password_in_argument(argument.data());
    EXPECT_STREQ(argument.data(), c.after) << c.argument;
    for (std::size_t i = std::strlen(c.after); i < argument.size(); ++i)
      EXPECT_EQ(argument[i], '\0') << c.argument << " at " << i;
  }
}

// Connection errors, before any server is involved: one line, the URI shown
// masked, no password or piece of one.
TEST(OpenPostgres, ErrorsAreOneLineAndShowNoPassword) {
  struct Case {
    const char* uri;
    const char* shown;   // the message names the URI like this
    const char* secret;  // and never holds this
  };
  const Case cases[] = {
      {"postgresql://u:S3cret-Word@/db?host=/nonexistent-tarvos-socket-dir&port=1",
       "postgresql://u:***@/db?host=/nonexistent-tarvos-socket-dir&port=1", "S3cret-Word"},
      {"postgresql://u@/db?host=/nonexistent-tarvos-socket-dir&password=S3cret-Word",
       "postgresql://u@/db?host=/nonexistent-tarvos-socket-dir&password=***", "S3cret-Word"},
      // libpq would read "pa" as the port and "ss@host/db" as the database.
      {"postgresql://u:pa/ss@host/db", "postgresql://u:***@host/db", "ss@host"},
      // libpq would read "p" as the password and "ss@host" as the host.
      {"postgresql://u:p@ss@host/db", "postgresql://u:***@host/db", "ss@host"},
      // A bad percent-encoding inside the password.
      {"postgresql://u:S3cret%zz@host/db", "postgresql://u:***@host/db", "S3cret"},
      {"postgresql://u:S3cret@host/db?password=other", "postgresql://u:***@host/db?password=***", "S3cret"},
      // A parameter libpq refuses, naming it, for its case.
      {"postgresql://u@host/db?PASSWORD=S3cret", "postgresql://u@host/db?PASSWORD=***", "S3cret"},
  };
  for (const Case& c : cases) {
    try {
      host::open_postgres(c.uri);
      ADD_FAILURE() << "connected to " << c.uri;
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_THAT(message, HasSubstr(c.shown));
      EXPECT_THAT(message, Not(HasSubstr(c.secret)));
      EXPECT_THAT(message, Not(HasSubstr("\n")));
    }
  }
}

TEST(OpenPostgres, LibpqReasonIsShownForAUriWithoutPassword) {
  try {
    host::open_postgres("postgresql://host/db?no_such_option=1");
    ADD_FAILURE() << "connected";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(std::string(e.what()), HasSubstr("no_such_option")) << e.what();
  }
}

TEST(OpenPostgres, TextThatIsNotAUriIsRefused) {
  EXPECT_THROW(host::open_postgres("payroll.db"), std::invalid_argument);
  EXPECT_THROW(host::open_postgres("host=localhost password=x"), std::invalid_argument);
}

}  // namespace
