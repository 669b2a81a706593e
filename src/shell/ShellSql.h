#pragma once

// The statements sign-in and the main window send, kept in one place so that the tests
// run exactly the text that ships. Templates: %0:s / %0:d / %d / %s, "%%" is one "%".
namespace ShellSql {
extern const char* const Rights;
extern const char* const Yesterday;
// The select list of the sales amounts behind Yesterday's two ratios, for its chart; the rest
// of the statement is Yesterday's from clause.
extern const char* const YesterdayChart;
extern const char* const Login;
extern const char* const ShopBelow;
extern const char* const ShopCount;
extern const char* const MaxQueryMonths;
extern const char* const VerifyCode;
extern const char* const WorkstationUpsert;
}  // namespace ShellSql
