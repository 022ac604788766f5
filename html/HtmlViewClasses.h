// Makes the library's views, documents and items known by their run-time
// class names (CRuntimeClass::FromName), so a host creates them by name.
#pragma once

void RegisterHtmlViewClasses();
