// Numbers of the UI kit's resources: dialog templates, their controls, texts and pictures. The
// programs refer to these by number; the language libraries of the main application, the tray
// and the imaging tool hold them.
#pragma once

// Wait window (template 3551)
#define IDD_ANIMATE_WAIT 3551
#define IDC_WAIT_STATUS 3236
#define IDC_WAIT_LINE1 3251
#define IDC_WAIT_LINE2 3252
#define IDC_WAIT_HIDE 3250

// Download progress (template 3563)
#define IDD_DOWNLOAD_PROGRESS 3563
#define IDC_DOWNLOAD_STATUS 3174
#define IDC_DOWNLOAD_PROGRESS 3390

// Encryption password prompt (template 3564)
#define IDD_ENCRYPT_PROMPT 3564
#define IDC_ENCRYPT_PASSWORD 3201

// Folder name (template 3624)
#define IDD_FOLDER_NAME 3624
#define IDC_FOLDER_NAME_TEXT 4117      // the new folder's name
#define IDC_FOLDER_NAME_LOCATION 4120  // where it is made (read-only)

// General message with "do not ask again" (template 4442)
#define IDD_GENERIC_MSG 4442
#define IDC_GENMSG_ICON 4443
#define IDC_GENMSG_TEXT1 4444
#define IDC_GENMSG_TEXT2 4445
#define IDC_GENMSG_BUTTON1 4446
#define IDC_GENMSG_BUTTON2 4447
#define IDC_GENMSG_BUTTON3 4448
#define IDC_GENMSG_DONTASK 4449
#define IDI_GENMSG 3649

// HTML panel (template 4451, page 4452)
#define IDD_HTML_PANEL 4451
#define IDR_HTML_PANEL 4452
#define IDC_HTML_ADDRESS 4158
#define IDC_HTML_APPLY 4453
#define IDC_HTML_BROWSER 0x3043

// Credentials (template 5201)
#define IDD_CREDENTIALS 5201
#define IDC_CRED_LABEL_INFO 5202
#define IDC_CRED_LABEL_USER 5203
#define IDC_CRED_LABEL_PASSWORD 5204
#define IDC_CRED_LABEL_DOMAIN 5205
#define IDC_CRED_USER 5206
#define IDC_CRED_PASSWORD 5207
#define IDC_CRED_DOMAIN 5208

// Texts of the kit's dialogs and controls
#define IDS_DOWNLOAD_RECEIVED_OF_TOTAL 3024  // download progress: "%s of %s received"
#define IDS_DOWNLOAD_RECEIVED 3025           // download progress without a known total
#define IDS_ENCRYPT_ENTER_PASSWORD 3868      // the password prompt's refusal of an empty password
#define IDS_SHEET_MAXIMIZE 3993              // a resizable sheet's system menu
#define IDS_SHEET_MINIMIZE 3994
#define IDS_SHEET_RESTORE 3995
#define IDS_SHEET_SIZE 3996
#define IDS_GENMSG_YES 4322                  // the general message's buttons
#define IDS_GENMSG_NO 4323
#define IDS_CRED_INFO 5209                   // the credentials dialog's caption and labels
#define IDS_CRED_USER 5210
#define IDS_CRED_PASSWORD 5211
#define IDS_CRED_DOMAIN 5212
#define IDS_CRED_CAPTION 5213

// Pictures shared by the kit's controls
#define IDC_HAND_CURSOR 3249
#define IDB_LOGO 3005
#define IDB_SPLASH 3008
#define IDB_CHECKS 3009
#include "UpdateIds.h"
