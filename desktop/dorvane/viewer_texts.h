// The ids of the texts the viewer's custom-maps panel loads from the language library, in the order of its text
// table (the program's own string table holds the German defaults). The copies' folder step text is
// kTextCreateFolder, with one "%s" for the folder.
#pragma once

enum ViewerTextId : unsigned {
  kTextNewName = 61269,           // caption and heading of the rename dialog
  kTextEnterNewName = 61270,      // its first line
  kTextForName = 61271,           // its second line, "%s" the old name
  kTextRenameFailed = 61272,      // "%s" the map
  kTextNoConnection = 61273,      // the handheld did not answer
  kTextDelete = 61320,            // caption of the delete question
  kTextDeleteQuestion = 61274,    // its first line, "%s" the map
  kTextDeleteQuestion2 = 61304,   // its second line
  kTextCreateFolder = 61275,      // the copies' folder step, "%s" the folder
  kTextTransferFailed = 61276,    // "%s" the map
  kTextTransferDone = 61277,      // "%s" the map
  kTextFolderExists = 61287,      // the overwrite question's first line, "%s" the folder
  kTextOverwriteQuestion = 61303,  // its second line
  kTextCopying = 61363,           // the progress window's title
  kTextQuestion = 61310,
  kTextProblem = 61306,
  kTextOverwrite = 61321,
  kTextDone = 61322,
  kTextChooseFolder = 61323,      // the folder browser's caption
  kTextDeleteFailed = 61332,      // "%s" the map
  kTextYes = 61345,
  kTextNo = 61346,
  kTextOk = 61349,
  kTextCancel = 61256,
  kTextTotal = 61264,             // caption of the progress window's total bar
  kTextStep = 61265,              // caption of its step bar
  kTextStepFormat = 61267,        // "%d" of "%d"
  kTextConfirmCancel = 61355,
  kTextInsertMedium = 61356,      // "%s" the medium's name, "%s" the medium's folder
  kTextInsertMediumTitle = 61357,
  kTextChooseMediumFolder = 61358,  // the medium folder browser's caption, "%s" the map
  kTextOtherFolder = 61362,       // the medium question's third button
};

// The panel's texts in the order it keeps them.
inline constexpr ViewerTextId kViewerTexts[] = {
    kTextNewName,         kTextEnterNewName,    kTextForName,         kTextRenameFailed,    kTextNoConnection,
    kTextDelete,          kTextDeleteQuestion,  kTextDeleteQuestion2, kTextCreateFolder,    kTextTransferFailed,
    kTextTransferDone,    kTextFolderExists,    kTextOverwriteQuestion, kTextCopying,       kTextQuestion,
    kTextProblem,         kTextOverwrite,       kTextDone,            kTextChooseFolder,    kTextDeleteFailed,
    kTextYes,             kTextNo,              kTextOk,              kTextCancel,          kTextTotal,
    kTextStep,            kTextStepFormat,      kTextConfirmCancel,   kTextInsertMedium,    kTextInsertMediumTitle,
    kTextChooseMediumFolder, kTextOtherFolder,
};
static_assert(sizeof kViewerTexts / sizeof kViewerTexts[0] == 32, "the panel keeps 32 texts");
