#pragma once
// The options of a job script that this engine does not carry out: each one a job's script sets
// is named once in the job's log, with what the job does instead (README.md, "What it does not
// do", lists the same).
namespace vyxeng {

class CJobContext;

void LogUnappliedOptions(CJobContext& job);

} // namespace vyxeng
