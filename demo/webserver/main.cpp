// Demo web server of the retail chain: the update files and the SMS code page.
// No SMS leaves this machine: the code is printed on the console and appended to a log
// file, so a person trying the demo can type it in.

#include <httplib.h>
#include <mysql.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Options {
    int port = 60080;
    std::string address = "127.0.0.1";
    std::string filesDir = ".";
    std::string dbHost = "127.0.0.1";
    int dbPort = 63306;
    std::string dbName = "velmora";
    std::string dbUser = "lumo";
    std::string dbPasswordFile;
    std::string logFile = "sms-codes.log";
    int delayMs = 0;       // every answer waits this long (a slow server)
    bool chunked = false;  // update files sent without an announced size
    // Faults for the client's tests.
    int status = 0;             // every answer carries this status instead (0: as served)
    long stallAfter = -1;       // every answer stops after this many bytes of its body (-1: never)
    std::string smsAnswerFile;  // the SMS page answers with this file's bytes
    std::string faultPath;      // the faults hit only this path (empty: every path)
};

std::atomic<bool> g_stopping{false};

void usage(const char* prog)
{
    std::cout << "usage: " << prog << " [options]\n"
              << "  --port N                 listening port (60080)\n"
              << "  --address ADDR           listening address, a loopback one (127.0.0.1)\n"
              << "  --files DIR              folder holding lumo_cy.exe.txt(.sig) and lumo_cy.exe.zip (.)\n"
              << "  --db-host HOST           database server (127.0.0.1)\n"
              << "  --db-port N              database port (63306)\n"
              << "  --db-name NAME           database (velmora)\n"
              << "  --db-user USER           database account (lumo)\n"
              << "  --db-password-file FILE  file whose first line is the account's password\n"
              << "  --log FILE               where issued SMS codes are appended (sms-codes.log)\n"
              << "  --delay MS               wait this long before every answer (0)\n"
              << "  --chunked                send the update files without announcing their size\n"
              << "  --status N               answer every request with status N (a failing server)\n"
              << "  --stall-after N          send N bytes of every answer's body, then nothing more\n"
              << "  --sms-answer FILE        the SMS page answers with this file's bytes\n"
              << "  --fault-path PATH        --status and --stall-after hit only this path\n";
}

std::optional<int> parsePort(const std::string& s)
{
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // An empty string leaves end at its start, whose byte is '\0', so it would pass the end test;
    // the explicit empty check rejects it. For example, "8080" gives 8080, while "", "80x", "0"
    // and "70000" give nullopt.
    if (s.empty() || *end != '\0' || v < 1 || v > 65535)
        return std::nullopt;
    return static_cast<int>(v);
}

// Walks argv once. Every option except --help and --chunked takes the next argument as its value,
// consumed with ++i. Returns false with a message on the first bad argument, and a repeated option
// overrides the earlier one.
bool parseArgs(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(argv[0]);
            std::exit(0);
        }
        if (a == "--chunked") {
            o.chunked = true;
            continue;
        }
        // A value-taking option given as the last argument has nothing to consume.
        if (i + 1 >= argc) {
            std::cerr << "missing value for " << a << "\n";
            return false;
        }
        std::string v = argv[++i];
        if (a == "--port" || a == "--db-port") {
            auto p = parsePort(v);
            if (!p) {
                std::cerr << "bad port " << v << "\n";
                return false;
            }
            (a == "--port" ? o.port : o.dbPort) = *p;
        } else if (a == "--address") {
            // The demo serves this machine only.
            if (v.rfind("127.", 0) != 0) {
                std::cerr << "not a loopback address: " << v << "\n";
                return false;
            }
            // rfind at position 0 is a prefix test, so any text beginning "127." is taken here;
            // whether it can be listened on is found out only at bind time.
            o.address = v;
        } else if (a == "--files") {
            o.filesDir = v;
        } else if (a == "--db-host") {
            o.dbHost = v;
        } else if (a == "--db-name") {
            o.dbName = v;
        } else if (a == "--db-user") {
            o.dbUser = v;
        } else if (a == "--db-password-file") {
            o.dbPasswordFile = v;
        } else if (a == "--log") {
            o.logFile = v;
        } else if (a == "--status" || a == "--stall-after") {
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            const bool status = a == "--status";
            // --status must lie in 100..599, and both values are capped at 1<<30. For example,
            // "--status 503" is accepted and "--status 42" is refused. "--stall-after 0" is
            // accepted and means no body byte is sent before the stall.
            if (v.empty() || *end != '\0' || n < 0 || (status && (n < 100 || n > 599)) || n > (1L << 30)) {
                std::cerr << "bad value " << v << " for " << a << "\n";
                return false;
            }
            if (status)
                o.status = static_cast<int>(n);
            else
                o.stallAfter = n;
        } else if (a == "--sms-answer") {
            o.smsAnswerFile = v;
        } else if (a == "--fault-path") {
            o.faultPath = v;
        } else if (a == "--delay") {
            char* end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            // The delay is limited to 0..600000 ms, at most ten minutes per answer.
            if (v.empty() || *end != '\0' || ms < 0 || ms > 600000) {
                std::cerr << "bad delay " << v << "\n";
                return false;
            }
            o.delayMs = static_cast<int>(ms);
        } else {
            std::cerr << "unknown option " << a << "\n";
            return false;
        }
    }
    return true;
}

// JSON string with every non-ASCII character as \uXXXX (UTF-16 units), as the chain's
// server answers.
std::string jsonString(const std::string& utf8)
{
    std::string out = "\"";
    char buf[16];
    auto unit = [&](unsigned u) {
        // Masking with 0xFFFF keeps the output at four lowercase hex digits.
        std::snprintf(buf, sizeof buf, "\\u%04x", u & 0xFFFFu);
        out += buf;
    };
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                unit(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        unsigned cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
        for (int k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + "\"";
}

// Builds the body of every SMS-page reply; for example, answer(0, "ok") gives
// {"error":0,"message":"ok"}.
std::string answer(int error, const std::string& message)
{
    return "{\"error\":" + std::to_string(error) + ",\"message\":" + jsonString(message) + "}";
}

// Only exactly eleven ASCII digits pass. For example, "12345678901" is accepted, while
// "1234567890" or "+1234567890" are refused.
bool isMobile(const std::string& m)
{
    if (m.size() != 11)
        return false;
    for (char c : m)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Keeps a copy of the options and the password, and opens a new connection on each issueCode call.
// No connection is shared between the server's request threads, so the class needs no lock.
class Database {
public:
    explicit Database(const Options& o, std::string password) : opt_(o), password_(std::move(password)) {}

    // Stores a fresh code for a known mobile number. Returns the code, empty when the
    // number belongs to no employee; throws std::runtime_error on database failures.
    std::string issueCode(const std::string& mobile)
    {
        // From here on the Closer below closes the connection on every exit, including each throw.
        MYSQL* db = mysql_init(nullptr);
        if (!db)
            throw std::runtime_error("out of memory");
        struct Closer {
            MYSQL* d;
            ~Closer() { mysql_close(d); }
        } closer{db};
        unsigned timeout = 5;
        mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
        mysql_options(db, MYSQL_SET_CHARSET_NAME, "gbk");
        if (!mysql_real_connect(db, opt_.dbHost.c_str(), opt_.dbUser.c_str(), password_.c_str(), opt_.dbName.c_str(),
                                static_cast<unsigned>(opt_.dbPort), nullptr, 0))
            throw std::runtime_error(mysql_error(db));

        // The first query counts employees with this number. Its Statement lives in the inner
        // block, so it is closed before the insert is prepared.
        long long known = 0;
        {
            Statement st(db, "select count(*) from Employee where FMobile = ?");
            MYSQL_BIND in{};
            unsigned long len = mobile.size();
            in.buffer_type = MYSQL_TYPE_STRING;
            in.buffer = const_cast<char*>(mobile.data());
            in.buffer_length = len;
            // The length pointer must stay valid until execute; len lives in the same block.
            in.length = &len;
            st.bindParams(&in);
            st.execute();
            MYSQL_BIND out{};
            out.buffer_type = MYSQL_TYPE_LONGLONG;
            out.buffer = &known;
            // Only a fetch result of 1 is treated as an error. count(*) always yields exactly one
            // row, so known is filled.
            if (mysql_stmt_bind_result(st.get(), &out) || mysql_stmt_fetch(st.get()) == 1)
                throw std::runtime_error(mysql_stmt_error(st.get()));
        }
        if (known == 0)
            return {};

        // A code is drawn only for a known number, and its insert carries the number, the code and
        // the current time.
        std::string code = freshCode();
        Statement st(db, "insert into web_verifycode (mobile, verifycode, dateline) values (?, ?, ?)");
        MYSQL_BIND in[3]{};
        unsigned long lens[2] = {mobile.size(), code.size()};
        in[0].buffer_type = MYSQL_TYPE_STRING;
        in[0].buffer = const_cast<char*>(mobile.data());
        in[0].buffer_length = lens[0];
        in[0].length = &lens[0];
        in[1].buffer_type = MYSQL_TYPE_STRING;
        in[1].buffer = code.data();
        in[1].buffer_length = lens[1];
        in[1].length = &lens[1];
        // The dateline column gets Unix seconds.
        long long now = static_cast<long long>(std::time(nullptr));
        in[2].buffer_type = MYSQL_TYPE_LONGLONG;
        in[2].buffer = &now;
        st.bindParams(in);
        st.execute();
        return code;
    }

private:
    // Owns one prepared statement and closes it in the destructor. Copying is deleted, so the
    // handle is closed exactly once. Every library failure becomes a std::runtime_error carrying
    // the library's message.
    class Statement {
    public:
        Statement(MYSQL* db, const char* sql) : st_(mysql_stmt_init(db))
        {
            if (!st_)
                throw std::runtime_error(mysql_error(db));
            if (mysql_stmt_prepare(st_, sql, std::strlen(sql)))
                throw std::runtime_error(mysql_stmt_error(st_));
        }
        ~Statement() { mysql_stmt_close(st_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        MYSQL_STMT* get() { return st_; }
        void bindParams(MYSQL_BIND* b)
        {
            if (mysql_stmt_bind_param(st_, b))
                throw std::runtime_error(mysql_stmt_error(st_));
        }
        void execute()
        {
            if (mysql_stmt_execute(st_))
                throw std::runtime_error(mysql_stmt_error(st_));
        }

    private:
        MYSQL_STMT* st_;
    };

    // A code nobody can foresee from the ones before: the system's cryptographic generator.
    static std::string freshCode()
    {
        char buf[8];
        // randombytes_uniform gives 0..999999 without modulo bias, and %06u zero-pads it to six
        // digits; for example, 4271 gives "004271". buf holds the six digits plus the terminator.
        std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(randombytes_uniform(1000000)));
        return buf;
    }

    Options opt_;
    std::string password_;
};

// At most one SMS per mobile number a minute: a script cannot run up the chain's SMS bill or
// flood an employee's phone, nor try many codes in one window.
class SmsLimit {
public:
    // True, noting the time, when the number may get an SMS now.
    bool take(const std::string& mobile)
    {
        // Each call first drops entries at least kGap old, so the map holds only numbers served
        // within the last minute. For example, a take at t=0 s is true, at t=30 s false and at
        // t=60 s true again.
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = last_.begin(); it != last_.end();)
            it = now - it->second >= kGap ? last_.erase(it) : std::next(it);
        if (last_.count(mobile))
            return false;
        last_[mobile] = now;
        return true;
    }
    // The SMS was not sent after all: the number may ask again at once.
    void giveBack(const std::string& mobile)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Used when no code was stored, either because the number is unknown or because the
        // database failed, so those attempts do not cost the number its minute.
        last_.erase(mobile);
    }

private:
    static constexpr std::chrono::seconds kGap{60};
    std::mutex mutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> last_;
};

// Returns the whole file as raw bytes. ok tells only whether it could be opened, and on failure
// the result is empty.
std::string readFile(const std::filesystem::path& p, bool& ok)
{
    std::ifstream f(p, std::ios::binary);
    ok = static_cast<bool>(f);
    if (!ok)
        return {};
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Formats local time as "YYYY-MM-DD HH:MM:SS" for the log line. It uses localtime_r because
// handlers run on several threads at once.
std::string timestamp()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (!parseArgs(argc, argv, opt)) {
        usage(argv[0]);
        return 2;
    }
    std::string password;
    // The password file is optional; without it the account is used with an empty password.
    if (!opt.dbPasswordFile.empty()) {
        std::ifstream f(opt.dbPasswordFile);
        if (!f) {
            std::cerr << "cannot read the password file " << opt.dbPasswordFile << "\n";
            return 2;
        }
        std::getline(f, password);
        // Trailing CR and spaces are stripped, so a file saved with CRLF line ends still works.
        while (!password.empty() && (password.back() == '\r' || password.back() == ' '))
            password.pop_back();
    }

    // The server's threads must not take the stop signals; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before any thread exists, so every server thread inherits it and only
    // sigwait in main receives the signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // sodium_init must succeed before freshCode calls randombytes_uniform.
    if (sodium_init() < 0) {
        std::cerr << "cannot start the random generator (libsodium)\n";
        return 1;
    }
    Database database(opt, password);
    SmsLimit smsLimit;
    // Serialises the console line and the log append across handler threads.
    std::mutex logMutex;
    httplib::Server server;
    // Every page is a GET: a request body is never needed, so a big one is refused (413).
    server.set_payload_max_length(8 * 1024);
    const std::filesystem::path files = opt.filesDir;

    // Builds a handler that reads the file again on every request, so replaced files are served
    // without a restart; a missing file gives 404.
    auto serveFile = [&](const std::string& name, const char* type) {
        return [&, name, type](const httplib::Request&, httplib::Response& res) {
            bool ok = false;
            std::string body = readFile(files / name, ok);
            if (!ok) {
                res.status = 404;
                res.set_content("not found\n", "text/plain");
                return;
            }
            if (!opt.chunked) {
                res.set_content(body, type);
                return;
            }
            auto data = std::make_shared<std::string>(std::move(body));
            // The body moves into a shared_ptr that the provider keeps alive. Each call writes at
            // most 64 KiB from offset and ends the stream once offset reaches the size. For
            // example, a 150 KiB file goes as 64, 64 and 22 KiB chunks, followed by done.
            res.set_chunked_content_provider(type, [data](size_t offset, httplib::DataSink& sink) {
                if (offset < data->size())
                    sink.write(data->data() + offset, std::min<size_t>(data->size() - offset, 64 * 1024));
                else
                    sink.done();
                return true;
            });
        };
    };
    if (opt.delayMs > 0)
        server.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayMs));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The faults asked for on the command line, applied to an answer once it is made.
    auto faulty = [&](httplib::Server::Handler handler) {
        return [&, handler](const httplib::Request& req, httplib::Response& res) {
            const bool hit = opt.faultPath.empty() || req.path == opt.faultPath;
            if (!hit) {
                handler(req, res);
                return;
            }
            if (opt.status) {
                res.status = opt.status;
                res.set_content("failing on purpose\n", "text/plain");
            } else {
                handler(req, res);
            }
            // Answers that already stream, as in --chunked mode, are left whole, so --stall-after
            // has no effect on them.
            if (opt.stallAfter < 0 || res.content_provider_)
                return;
            // The type is read and removed from the headers before set_content_provider, which
            // takes it as a parameter.
            const std::string type = res.get_header_value("Content-Type");
            res.headers.erase("Content-Type");
            auto data = std::make_shared<std::string>(std::move(res.body));
            res.body.clear();
            // For example, with a 1000-byte body and --stall-after 100, Content-Length 1000 is
            // announced and 100 bytes are written. The provider then sleeps up to 1200 × 50 ms =
            // 60 s and returns false, ending the answer short. If the limit is at least the body
            // size, the whole body goes out.
            const size_t sent = std::min<size_t>(static_cast<size_t>(opt.stallAfter), data->size());
            // The full length is announced; after the first bytes the answer goes silent until the
            // client gives up (or a minute has passed, or the server stops).
            res.set_content_provider(data->size(), type,
                                     [data, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (offset < sent)
                                             return sink.write(data->data() + offset, std::min(length, sent - offset));
                                         // Polling g_stopping every 50 ms lets a shutdown end the
                                         // stall quickly, so listener.join is not held up.
                                         for (int i = 0; i < 1200 && !g_stopping; ++i)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         return false;
                                     });
        };
    };
    // The three update files all go through faulty, so --status and --stall-after can hit each one
    // or only the one named by --fault-path.
    server.Get("/lumo_cy/lumo_cy.exe.txt", faulty(serveFile("lumo_cy.exe.txt", "text/plain")));
    server.Get("/lumo_cy/lumo_cy.exe.txt.sig", faulty(serveFile("lumo_cy.exe.txt.sig", "application/octet-stream")));
    server.Get("/lumo_cy/lumo_cy.exe.zip", faulty(serveFile("lumo_cy.exe.zip", "application/zip")));
    // The landing page is not wrapped in faulty, so the faults never reach it.
    server.Get("/lumo_cy", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>澄岳掌上版</title></head>"
            "<body><h1>澄岳掌上版</h1><p><a href=\"/lumo_cy/lumo_cy.exe.zip\">下载程序</a></p>"
            "<p><a href=\"/lumo_cy/lumo_cy.exe.txt\">版本信息</a></p></body></html>",
            "text/html; charset=utf-8");
    });

    // Checks run in this order: the fixed answer file, then step, then the number's form, then the
    // per-number limit, then the database. The error values are 3 for an unsupported step, 1 for a
    // bad, too-frequent or unregistered number, 2 for a database failure and 0 for an issued code.
    server.Get("/sms.php", faulty([&](const httplib::Request& req, httplib::Response& res) {
                   if (!opt.smsAnswerFile.empty()) {
                       bool ok = false;
                       res.set_content(readFile(opt.smsAnswerFile, ok), "application/json; charset=utf-8");
                       return;
                   }
                   const std::string step = req.get_param_value("step");
                   const std::string mobile = req.get_param_value("mobile");
                   std::string body;
                   if (step != "pos_login") {
                       body = answer(3, "不支持的请求");
                   } else if (!isMobile(mobile)) {
                       body = answer(1, "手机号码不正确");
                   } else if (!smsLimit.take(mobile)) {
                       body = answer(1, "同一手机号码一分钟内只能发送一次短信，请稍后再试");
                   } else {
                       try {
                           std::string code = database.issueCode(mobile);
                           if (code.empty()) {
                               smsLimit.giveBack(mobile);
                               body = answer(1, "该手机号码没有登记，请联系网管");
                           } else {
                               // The code goes to the console and the log file instead of an SMS.
                               // Both writes happen under logMutex, so lines from parallel
                               // requests do not interleave.
                               std::string line = timestamp() + " mobile " + mobile + " code " + code;
                               std::lock_guard<std::mutex> lock(logMutex);
                               std::cout << "SMS " << line << std::endl;
                               // The log is opened per request in append mode, so it can be moved
                               // or deleted while the server runs.
                               std::ofstream log(opt.logFile, std::ios::app);
                               log << line << "\n";
                               body = answer(0, "短信已发送");
                           }
                       } catch (const std::exception& e) {
                           smsLimit.giveBack(mobile);
                           std::cerr << "sms: database error: " << e.what() << std::endl;
                           body = answer(2, "服务器忙，请稍后再试");
                       }
                   }
                   res.set_content(body, "application/json; charset=utf-8");
               }));

    // Binding first lets a busy port or bad address fail before the listening thread is started.
    if (!server.bind_to_port(opt.address.c_str(), opt.port)) {
        std::cerr << "cannot listen on " << opt.address << ":" << opt.port << "\n";
        return 1;
    }
    std::cout << "demo web server on http://" << opt.address << ":" << opt.port << " (files from " << opt.filesDir
              << ", SMS codes to " << opt.logFile << ")" << std::endl;
    std::thread listener([&] { server.listen_after_bind(); });

    int sig = 0;
    // Blocks until SIGINT or SIGTERM. g_stopping is set before stop so that stalled answers give
    // up and join can return.
    sigwait(&stopSignals, &sig);
    g_stopping = true;
    server.stop();
    listener.join();
    return 0;
}
