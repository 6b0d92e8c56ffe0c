// User-facing texts the engine returns. The page recognises several of them by their exact wording.
#pragma once

namespace kova::writer::msg {

// These are narrow literals holding Korean text, so their bytes must be UTF-8: the engine's JSON
// writers replace other bytes with U+FFFD.
inline constexpr const char* kBadSaveMode = "잘못된 저장 방식";
inline constexpr const char* kGeneralRequired = "일반 DOCX 내보내기를 명시적으로 선택해 주세요.";
inline constexpr const char* kSourceChanged = "원본 문서가 바뀌었습니다. 이전 문서의 편집 내용을 저장할 수 없습니다";
inline constexpr const char* kReadOnlySave = "읽기 전용 문서는 변경하여 저장할 수 없습니다";
// This text and the next are English, unlike their neighbours; translating them would change the
// wording the page may compare.
inline constexpr const char* kUnsupportedModel = "unsupported model version";
inline constexpr const char* kUnknownMedia = "unknown source media reference";
inline constexpr const char* kNoDocument = "열린 문서가 없습니다";
inline constexpr const char* kBadModel = "문서 모델 형식이 잘못되었습니다.";

// Limits.
inline constexpr const char* kFileTooLarge = "파일은 최대 256 MiB까지 열 수 있습니다";
// The figures in this group are typed into the texts, not computed from a constant. If a limit
// changes, its text must change with it.
inline constexpr const char* kExpandedTooLarge = "압축 해제 크기 제한 1024 MiB를 초과했습니다";
inline constexpr const char* kEntryTooLarge = "ZIP 개별 항목이 256 MiB를 초과했습니다";
// 256 MiB is also the value of `kMaxFileSize`, 256u << 20 or 268435456 bytes.
inline constexpr const char* kSavedTooLarge = "저장 결과가 256 MiB 제한을 초과했습니다";
inline constexpr const char* kTooManyFaces = "포함할 글꼴 면은 최대 64개입니다";
inline constexpr const char* kTooManyBlocks = "문서의 블록 수가 제한을 초과했습니다.";

// Read-only reasons the page recognises.
inline constexpr const char* kProtected = "문서 보호가 설정되어 있어 읽기 전용으로 열었습니다.";
// Says that a signed document is opened read-only because changing it would invalidate the
// signature.
inline constexpr const char* kSigned = "전자서명 문서는 서명 무효화를 방지하기 위해 읽기 전용으로 열었습니다.";
// Says that a damaged file was recovered and that some content may be missing, hence read-only.
inline constexpr const char* kRepaired = "손상된 파일을 복구해 읽기 전용으로 열었습니다. 일부 내용이 빠졌을 수 있습니다.";

// Open failures name the package so the page shows its "not a Word document" text.
inline constexpr const char* kNotZip = "ZIP 패키지를 읽을 수 없습니다";
// Here the package was readable but holds no Word body part; the next text is for a body part that
// exists and cannot be read.
inline constexpr const char* kNoMainPart = "OOXML 패키지에 Word 본문 파트가 없습니다";
inline constexpr const char* kBadMainPart = "OOXML 본문 파트를 읽을 수 없습니다";

// Warnings about simplifications.
inline constexpr const char* kDeepTables = "너무 깊이 중첩된 표는 잠긴 개체로 표시합니다.";
inline constexpr const char* kMetafilePreview = "EMF/WMF 그림은 미리보기 자리표시로 표시합니다.";
inline constexpr const char* kMacrosKept = "매크로는 보존하지만 실행하지 않습니다.";

// Save plan reasons.
namespace reason {
// The reasons are noun phrases without a final full stop, unlike most texts above, so they read as
// items of a list.
inline constexpr const char* kEmbedded = "SmartArt/내장 문서 텍스트 변경";
inline constexpr const char* kSections = "구역별 용지·다단·페이지 번호 변경";
inline constexpr const char* kNotes = "각주 추가·본문 편집";
inline constexpr const char* kPage = "용지·여백 설정 변경";
inline constexpr const char* kHeaderFooter = "머리말·꼬리말 변경";
inline constexpr const char* kComments = "메모 변경";
inline constexpr const char* kStyles = "스타일 정의 변경";
inline constexpr const char* kNumbering = "번호 정의 변경";
inline constexpr const char* kTrackSetting = "변경 추적 설정 변경";
inline constexpr const char* kStructure = "문단·표 구조 추가 또는 삭제";
inline constexpr const char* kParaFormat = "문단 서식·블록 순서·개체 속성 변경";
// Three levels are kept apart: the row structure here, then row and column properties, then
// merging, width and background of cells.
inline constexpr const char* kRows = "표 행 구조 변경";
inline constexpr const char* kRowProps = "표 행·열 속성 변경";
inline constexpr const char* kCellProps = "셀 병합·너비·배경 속성 변경";
// Covers typed characters, new empty paragraphs and pasted content that has no source in the
// original.
inline constexpr const char* kNewText = "새 글자·빈 문단 입력 또는 출처가 없는 붙여넣기";
inline constexpr const char* kTextOrder = "원본 글자 조각 순서 변경";
inline constexpr const char* kObjects = "필드·수식·그림 등 개체 변경";
inline constexpr const char* kRunFormat = "글자 서식·하이퍼링크·변경 추적 내용 변경";
inline constexpr const char* kObjectDeleted = "필드·개체·탭·줄바꿈 삭제";
inline constexpr const char* kControlText = "텍스트에 줄바꿈·탭·제어문자 포함";
}  // namespace reason

}  // namespace kova::writer::msg
