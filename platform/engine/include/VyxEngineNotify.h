#pragma once
// The codes of the engine's notifications: what the engine sends by itself to every client's
// callback (JbrSetNotification), and what a client sends through JbrNotify for the engine to hand
// on to every client. The callback decides on the low 16 bits of the code.

enum VyxEngineNotification
{
    // The running job (the main application's Status view).
    VYX_NOTIFY_JOB_STATUS_LINE = 54,  // text 1: the job's status line
    VYX_NOTIFY_JOB_STARTED = 103,
    VYX_NOTIFY_JOB_ENDED = 104,
    VYX_NOTIFY_STEP_BEGIN = 200,      // text 1: the step's label; its bar starts at 0
    VYX_NOTIFY_STEP_END = 201,
    VYX_NOTIFY_STEP_PERCENT = 202,    // text 1: the step's percentage, decimal
    VYX_NOTIFY_STEP_LABEL = 203,      // text 1: the step's new label

    // What the engine keeps changed.
    VYX_NOTIFY_LOGS_CHANGED = 100,       // a job log was added or deleted
    VYX_NOTIFY_MEDIA_CHANGED = 101,      // media, sessions or stored objects changed
    VYX_NOTIFY_DEVICES_CHANGED = 102,    // a device was added, changed or deleted
    VYX_NOTIFY_SCHEDULES_CHANGED = 106,  // a schedule changed, the scheduler paused or resumed

    // Sent by a client for the others.
    VYX_NOTIFY_ONLINE_DEVICE_DELETED = 105,  // the tabs and the device lists are rebuilt
    VYX_NOTIFY_OPTIONS_CHANGED = 107,        // the global options were saved
    VYX_NOTIFY_RESCAN_DEVICES = 108,         // before a client lists the devices again
    VYX_NOTIFY_WAIT_BEGIN = 350,             // a wait display opens (text 3 "hide-btn": no button)
    VYX_NOTIFY_WAIT_TEXT = 351,              // text 1: the wait display's text
    VYX_NOTIFY_WAIT_END = 352,               // the wait display closes
    VYX_NOTIFY_UPDATE_STARTED = 602,         // an update installation has started: main windows close

    // The tray (every code of 400-499 is the tray's).
    VYX_NOTIFY_TRAY_FIRST = 400,
    VYX_NOTIFY_ANIMATION_START = 450,
    VYX_NOTIFY_ANIMATION_STOP = 451,
    VYX_NOTIFY_NEWEST_LOG = 452,        // the newest job log may have changed (the tray's icon)
    VYX_NOTIFY_UPDATE_REQUEST = 453,    // the tray checks for updates on its next timer
    VYX_NOTIFY_NO_ONLINE_DEVICE = 454,  // the online-devices toast
    VYX_NOTIFY_OPERATION_TOAST = 456,   // text 1: the operation-status toast's text
    VYX_NOTIFY_PURGE_QUESTION = 457,    // ask whether missed scheduled runs are forgotten
    VYX_NOTIFY_TIMED_QUESTION = 458,    // text 1: the question, text 2: its time-out in seconds
    VYX_NOTIFY_RELAY_REQUEST = 460,     // text 1: the session whose tray answers the relay file
    VYX_NOTIFY_PRINT_LOG = 461,         // text 1: the log file to print
    VYX_NOTIFY_FAILED_LOG_TOAST = 462,  // text 1: the toast's text, text 2: the log file
    VYX_NOTIFY_PURGE_ANSWER = 463,      // the answer to the purge question (0 none, 1 or 2)
    VYX_NOTIFY_TRAY_LAST = 499
};

// A callback's answer for a code it does not handle: the engine then hands the event to its other
// clients too.
#define VYX_NOTIFY_NOT_HANDLED 0x7FFFFFFFL
