#pragma once
// The job logs: one row per log in the engine database (its number is the job's start time in
// seconds) and, when the log has one, its text file "Logs\XXXXXXXX.log" (UTF-8). At most
// MaxLogFiles logs ("$prefix$config.ini", section "configuration", default 100) are kept; adding
// one more removes the oldest with its file.
#include "EngineCore.h"

namespace vyxeng {

// JbrAddLog: a log whose number is not taken yet.
DWORD AddLog(CEngineCore& core, const JBR_LOG_INFO& info);
// For the job runner: a new log numbered by the time now (or the first free number after it),
// with a text file; the number comes back in info.logId.
DWORD CreateJobLog(CEngineCore& core, JBR_LOG_INFO& info);
// Appends a line to a log's text file.
DWORD AppendLogLine(CEngineCore& core, long logId, const std::wstring& line);
// Replaces the counts and description of a log, without waiting for the disk: once it returns,
// the log reads so also after the service ends; SyncLog makes it durable.
DWORD UpdateLog(CEngineCore& core, const JBR_LOG_INFO& info);
// Makes a log's file and row durable (a job's log once the job has reported its end).
DWORD SyncLog(CEngineCore& core, long logId);
DWORD DeleteLog(CEngineCore& core, long logId);
bool GetNextLog(CEngineCore& core, long after, JBR_LOG_INFO& info);
bool GetLog(CEngineCore& core, long logId, JBR_LOG_INFO& info);
// The bytes of a log file, read up to kMaxLogFileBytes; false when it cannot be read.
const size_t kMaxLogFileBytes = 16u << 20;
bool ReadLogFile(const std::wstring& path, std::string& bytes);

} // namespace vyxeng
