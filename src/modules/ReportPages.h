#pragma once
// Registers the page class of every report module with the launcher (called once at start-up).
void RegisterReportPages();
