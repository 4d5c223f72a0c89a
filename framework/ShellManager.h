// CShellManager: the program creates and deletes one; nothing uses it.
#pragma once

class CShellManager {};
