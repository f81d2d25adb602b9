import { describe, expect, it } from 'vitest';
import { installFakeBridge } from '@/test/fakeBridge';
import { invoke } from './bridge';

describe('invoke', () => {
  it('rejects with an Error when the shell injected no bridge', async () => {
    await expect(invoke('list_files')).rejects.toBeInstanceOf(Error);
  });

  it('sends no argument object for a command without arguments and passes raw rejections on', async () => {
    const fake = installFakeBridge();
    fake.on('undo_merge', () => {
      throw { EditError: 'No pending merge operation to undo' };
    });
    await expect(invoke('undo_merge')).rejects.toEqual({ EditError: 'No pending merge operation to undo' });
    expect(fake.calls).toEqual([{ cmd: 'undo_merge', args: undefined }]);
  });
});
