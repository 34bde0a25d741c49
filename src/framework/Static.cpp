#include "framework/Static.h"

const CRuntimeClass CStatic::runtimeClass{"CStatic", &CWnd::runtimeClass};
const CRuntimeClass* CStatic::GetRuntimeClass() const { return &runtimeClass; }

const MessageMap CStatic::messageMap{&CWnd::messageMap, {}};
const MessageMap* CStatic::GetMessageMap() const { return &messageMap; }

CStatic::CStatic() = default;

CStatic::~CStatic() = default;
