<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Failure</name>
    <message>
        <source>File not found</source>
        <translation>找不到文件</translation>
    </message>
    <message>
        <source>Folder not found</source>
        <translation>找不到文件夹</translation>
    </message>
    <message>
        <source>File cannot be used</source>
        <translation>文件无法使用</translation>
    </message>
    <message>
        <source>File ends too early</source>
        <translation>文件内容不完整</translation>
    </message>
    <message>
        <source>Value out of range</source>
        <translation>数值超出范围</translation>
    </message>
    <message>
        <source>Too large</source>
        <translation>内容太大</translation>
    </message>
    <message>
        <source>Invalid content or setting</source>
        <translation>内容或设置无效</translation>
    </message>
    <message>
        <source>Cannot open file</source>
        <translation>无法打开文件</translation>
    </message>
    <message>
        <source>Cannot write file</source>
        <translation>无法写入文件</translation>
    </message>
    <message>
        <source>Cannot delete file</source>
        <translation>无法删除文件</translation>
    </message>
    <message>
        <source>Cannot rename file</source>
        <translation>无法重命名文件</translation>
    </message>
    <message>
        <source>Failure</source>
        <translation>出错</translation>
    </message>
    <message>
        <source>The file is saved as UTF-8: save it as GBK (ANSI), e.g. with iconv -f UTF-8 -t GBK, then run the tool again.</source>
        <translation>该文件是以 UTF-8 编码保存的：请把它另存为 GBK（ANSI）编码（例如用 iconv -f UTF-8 -t GBK 转换），然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Correct line %1 of %2, then run the tool again.</source>
        <translation>请改正文件 %2 的第 %1 行，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>The file&apos;s name is not UTF-8 (GBK from an archive): rename it, e.g. with convmv -f GBK -t UTF-8 --notest, then run the tool again.</source>
        <translation>该文件名不是 UTF-8 编码（多为压缩包里的 GBK 文件名）：请给它改名（例如用 convmv -f GBK -t UTF-8 --notest），然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Put %1 into the folder %2, then run the tool again.</source>
        <translation>请把 %1 放到文件夹 %2 中，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Make the folder %1, or give the right folder with --folder, then run the tool again.</source>
        <translation>请建立文件夹 %1，或用 --folder 指定正确的文件夹，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>The file is read-only: allow writing to it (chmod u+w %1, or untick read-only in its properties), then run the tool again.</source>
        <translation>该文件是只读的：请允许写入（执行 chmod u+w %1，或在文件属性中去掉“只读”），然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Make %1 a file you may read and write (not a folder), then run the tool again.</source>
        <translation>请确认 %1 是一个可以读写的文件（不是文件夹），然后重新运行本工具。</translation>
    </message>
    <message>
        <source>The file %1 is incomplete: copy it again from the prepared original, then run the tool again.</source>
        <translation>文件 %1 不完整：请从准备好的原件重新复制一份，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Correct %1 as the tool&apos;s page in docs/ describes, then run the tool again.</source>
        <translation>请按 docs/ 中本工具的说明改正 %1，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Check that the disk is not full and that you may write in the folder %1, then run the tool again.</source>
        <translation>请检查磁盘是否已满、是否有权限写入文件夹 %1，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Correct the cause named above, then run the tool again.</source>
        <translation>请排除上面所说的原因，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>The tool stopped: %1</source>
        <translation>本工具已停止：%1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 exists already: if it is left from an earlier run, move it away, then run the tool again.</source>
        <translation>%1 已经存在：如果它是上一次运行留下的，请把它移走，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>Network operation failed</source>
        <translation>网络操作失败</translation>
    </message>
    <message>
        <source>Close any other program that uses the console&apos;s ports (2000 and 2001, or those given with --login-port and --notice-port) and check the network, then start the console again.</source>
        <translation>请关闭占用监控端端口（2000 和 2001，或 --login-port、--notice-port 指定的端口）的其他程序并检查网络，然后重新启动监控端。</translation>
    </message>
    <message>
        <source>%1 is a symbolic link, which the tools do not follow: put the file or folder itself there, or remove the link, then run the tool again.</source>
        <translation>%1 是符号链接，本工具不跟随符号链接：请在那里放入文件或文件夹本身，或删除该链接，然后重新运行本工具。</translation>
    </message>
    <message>
        <source>The folder %1 cannot be listed: allow reading it (chmod u+rx %1), then run the tool again.</source>
        <translation>无法列出文件夹 %1 的内容：请允许读取它（执行 chmod u+rx %1），然后重新运行本工具。</translation>
    </message>
</context>
</TS>
