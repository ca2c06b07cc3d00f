#pragma once

// Text ids of the profile editors and encoder settings dialogs. Lists of
// fixed entries are given by their first id; the others follow in order.

// Shared texts.
constexpr unsigned kIdsKbps = 20035;
constexpr unsigned kIdsFps = 20036;
constexpr unsigned kIdsOriginal = 20060;
constexpr unsigned kIdsCustom = 20061;
constexpr unsigned kIdsRestoreDefaultsQuestion = 23017;
constexpr unsigned kIdsFittedToLevel = 23092;
constexpr unsigned kIdsYes = 23109;
constexpr unsigned kIdsNo = 23110;

// Profiles panel.
constexpr unsigned kIdsPanelTitle = 27100;
constexpr unsigned kIdsPanelProfiles = 27101;
constexpr unsigned kIdsPanelFilter = 27102;
constexpr unsigned kIdsPanelName = 27103;
constexpr unsigned kIdsPanelDescription = 27104;
constexpr unsigned kIdsPanelCount = 27105;
constexpr unsigned kIdsPanelAdd = 27106;
constexpr unsigned kIdsPanelInsert = 27107;
constexpr unsigned kIdsPanelDelete = 27108;
constexpr unsigned kIdsPanelSave = 27109;
constexpr unsigned kIdsPanelRestore = 27110;
constexpr unsigned kIdsPanelDefaults = 27111;
constexpr unsigned kIdsPanelApply = 27112;
constexpr unsigned kIdsPanelCancel = 27113;
constexpr unsigned kIdsPanelNotSaved = 27114;
constexpr unsigned kIdsPanelDefaultsNotRestored = 27115;

// Stream settings of the sub-editors.
constexpr unsigned kIdsVideoSettings = 27200;
constexpr unsigned kIdsVideoCodec = 27201;
constexpr unsigned kIdsConfigure = 27202;
constexpr unsigned kIdsFramerate = 27203;
constexpr unsigned kIdsResolution = 27204;
constexpr unsigned kIdsWidth = 27205;
constexpr unsigned kIdsHeight = 27206;
constexpr unsigned kIdsAspectCorrection = 27207;
constexpr unsigned kIdsBitrate = 27208;
constexpr unsigned kIdsAudioSettings = 27209;
constexpr unsigned kIdsAudioCodec = 27210;
constexpr unsigned kIdsFrequency = 27211;
constexpr unsigned kIdsChannels = 27212;
constexpr unsigned kIdsAudioBitrate = 27213;
// RealMedia.
constexpr unsigned kIdsRmBitrateLabel = 27220; // "Bitrate" and "Max bitrate" on two lines
constexpr unsigned kIdsVideoMode = 27221;
constexpr unsigned kIdsQuality = 27222;
constexpr unsigned kIdsComplexity = 27223;
constexpr unsigned kIdsEncodingType = 27224;
constexpr unsigned kIdsAudioMode = 27225;
constexpr unsigned kIdsAudioFlavor = 27226;
constexpr unsigned kIdsVideoModeFirst = 27227;    // 4 entries
constexpr unsigned kIdsComplexityFirst = 27231;   // 3 entries
constexpr unsigned kIdsEncodingTypeFirst = 27234; // 5 entries
constexpr unsigned kIdsAudioModeFirst = 27239;    // 2 entries
// Windows Media.
constexpr unsigned kIdsAudioFormat = 27250;

// Both encoder dialogs.
constexpr unsigned kIdsSinglePass = 27361;
constexpr unsigned kIdsTwoPass = 27362;
constexpr unsigned kIdsRateModeFirst = 27363; // "Target bitrate", "Target file size", "Target quantizer"
constexpr unsigned kIdsKbpsSuffix = 27380;    // " kbps"

// MPEG-4 (XviD) settings.
constexpr unsigned kIdsXviDCaption = 27300;
constexpr unsigned kIdsXviDTabFirst = 27301; // 5 tabs
constexpr unsigned kIdsXviDOk = 27306;
constexpr unsigned kIdsRestoreDefaults = 27307;
constexpr unsigned kIdsXviDLabelFirst = 27310; // labels in control order, 34 texts
constexpr unsigned kIdsXviDProfileFirst = 27350; // 11 entries
constexpr unsigned kIdsXviDMotionFirst = 27366;  // 7 entries
constexpr unsigned kIdsXviDVhqFirst = 27373;     // 5 entries
constexpr unsigned kIdsXviDQuantTypeFirst = 27378; // 2 entries
constexpr unsigned kIdsXviDQuantMin = 27381;
constexpr unsigned kIdsXviDQuantMax = 27382;

// H.264 settings.
constexpr unsigned kIdsH264Caption = 27500;
constexpr unsigned kIdsH264TabFirst = 27501; // 4 tabs
constexpr unsigned kIdsH264Ok = 27505;
constexpr unsigned kIdsH264RestoreDefaults = 27506;
constexpr unsigned kIdsH264LevelLabel = 27510;
constexpr unsigned kIdsH264EncodingType = 27511;
constexpr unsigned kIdsH264LevelFirst = 27520; // 15 entries
constexpr unsigned kIdsH264LabelFirst = 27540; // labels in control order, 22 texts
constexpr unsigned kIdsH264DirectFirst = 27562;    // 4 entries
constexpr unsigned kIdsH264PartitionLabel = 27566;
constexpr unsigned kIdsH264PartitionFirst = 27567; // 7 entries
constexpr unsigned kIdsH264MethodLabel = 27574;
constexpr unsigned kIdsH264MethodFirst = 27575;    // 4 entries
constexpr unsigned kIdsH264MoreLabelFirst = 27579; // 9 texts
constexpr unsigned kIdsH264QuantMin = 27590;
constexpr unsigned kIdsH264QuantMax = 27591;
