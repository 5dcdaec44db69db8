// Parallel encoding is not part of this encoder: these entry points report so
// and give up the run.
#pragma once

void StartIOServer();
void StartCombineServer();
void NoteFrameDone();
void SendRemoteFrame();
void GetRemoteFrame();
void WaitForOutputFile();
void StartMasterServer();
void NotifyMasterDone();
void StartDecodeServer();
void NotifyDecodeServerReady();
void WaitForDecodedFrame();
void SendDecodedFrame();
void GetRemoteDecodedRefFrame();
void JMovie2JPEG();
