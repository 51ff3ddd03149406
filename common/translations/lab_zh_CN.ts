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
        <source>The tool stopped: %1</source>
        <translation>本工具已停止：%1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>Network operation failed</source>
        <translation>网络操作失败</translation>
    </message>
    <message>
        <source>The file is saved as UTF-8, but the workstations read GBK: press &quot;Convert to GBK&quot; and the tool converts it and runs again (the original stays as %1), or save it again from the spreadsheet or editor with the GBK (ANSI, Simplified Chinese) character set.</source>
        <translation>该文件是以 UTF-8 编码保存的，而考试机读取 GBK 编码：请按“转换为 GBK 并重新运行”，由本工具转换后再运行一次（原文件保留为 %1）；也可以在电子表格或编辑器中按 GBK（ANSI，简体中文）编码重新保存。</translation>
    </message>
    <message>
        <source>The file is saved as UTF-8, but the tools read GBK: save it again from the spreadsheet or editor with the GBK (ANSI, Simplified Chinese) character set, then try again.</source>
        <translation>该文件是以 UTF-8 编码保存的，而本工具读取 GBK 编码：请在电子表格或编辑器中按 GBK（ANSI，简体中文）编码重新保存，然后再试一次。</translation>
    </message>
    <message>
        <source>This is the answer file of the examinee in %1, saved by the workstation: there is no prepared original to copy again. Look at that examinee&apos;s archive (was it whole, was it unpacked right?) and unpack it again; or grade this examinee by hand, or skip this examinee.</source>
        <translation>这是考生文件夹 %1 中由考试机保存的答卷文件，没有可以重新复制的原件。请查看该考生的压缩包（是否完整、是否解压正确）并重新解压；或者手工评阅该考生，或跳过该考生。</translation>
    </message>
    <message>
        <source>%1 exists already: if it is left from an earlier run, move it away in the file manager, then try again.</source>
        <translation>%1 已经存在：如果它是上一次运行留下的，请在文件管理器中把它移走，然后再试一次。</translation>
    </message>
    <message>
        <source>%1 is a symbolic link, which the tools do not follow: put the file or folder itself there, or remove the link, then try again.</source>
        <translation>%1 是符号链接，本工具不跟随符号链接：请在那里放入文件或文件夹本身，或删除该链接，然后再试一次。</translation>
    </message>
    <message>
        <source>Correct line %1 of %2, then try again.</source>
        <translation>请改正文件 %2 的第 %1 行，然后再试一次。</translation>
    </message>
    <message>
        <source>The name of %1 is not in the character set the tools read (a name from an archive made on another system): give it a new name in the file manager, then try again.</source>
        <translation>%1 的文件名不是本工具读取的编码（多为在其他系统上制作的压缩包里的文件名）：请在文件管理器中给它重新命名，然后再试一次。</translation>
    </message>
    <message>
        <source>The folder %1 may not be read: in the file manager, open its Properties, Permissions, and allow reading and entering it, then try again.</source>
        <translation>不允许读取文件夹 %1：请在文件管理器中打开它的“属性”→“权限”，允许读取和进入，然后再试一次。</translation>
    </message>
    <message>
        <source>The file %1 is read-only: in the file manager, open its Properties, Permissions, and allow writing, then try again.</source>
        <translation>文件 %1 是只读的：请在文件管理器中打开它的“属性”→“权限”，允许写入，然后再试一次。</translation>
    </message>
    <message>
        <source>Make %1 a file you may read and write (not a folder), then try again.</source>
        <translation>请确认 %1 是一个可以读写的文件（不是文件夹），然后再试一次。</translation>
    </message>
    <message>
        <source>The file %1 is incomplete: copy it again from the prepared original, then try again.</source>
        <translation>文件 %1 不完整：请从准备好的原件重新复制一份，然后再试一次。</translation>
    </message>
    <message>
        <source>Correct %1 as the tool&apos;s page in the guide describes, then try again.</source>
        <translation>请按使用说明中本工具一节的要求改正 %1，然后再试一次。</translation>
    </message>
    <message>
        <source>The disk is full: make room on it (empty the wastebasket, move old files away), then try again.</source>
        <translation>磁盘已满：请腾出空间（清空回收站、移走旧文件），然后再试一次。</translation>
    </message>
    <message>
        <source>You may not write in the folder %1: in the file manager, open its Properties, Permissions, and allow writing (or choose another folder), then try again.</source>
        <translation>不允许在文件夹 %1 中写入：请在文件管理器中打开它的“属性”→“权限”，允许写入（或选择其他文件夹），然后再试一次。</translation>
    </message>
    <message>
        <source>Check that the disk is not full and that you may write in the folder %1, then try again.</source>
        <translation>请检查磁盘是否已满、是否有权限写入文件夹 %1，然后再试一次。</translation>
    </message>
    <message>
        <source>Close any other program that uses the console&apos;s ports (2000 and 2001, or those it was started with) and check the network, then start the console again.</source>
        <translation>请关闭占用监控端端口（2000 和 2001，或启动时指定的端口）的其他程序并检查网络，然后重新启动监控端。</translation>
    </message>
    <message>
        <source>Correct the cause named above, then try again.</source>
        <translation>请排除上面所说的原因，然后再试一次。</translation>
    </message>
    <message>
        <source> (line %1)</source>
        <translation>（第 %1 行）</translation>
    </message>
    <message>
        <source>Put %1 into the folder %2 (or choose the right folder with the window&apos;s button &quot;更改…&quot;), then try again.</source>
        <translation>请把 %1 放到文件夹 %2 中（或用窗口上的“更改…”按钮选择正确的文件夹），然后再试一次。</translation>
    </message>
    <message>
        <source>Make the folder %1, or choose the right folder with the window&apos;s button &quot;更改…&quot;, then try again.</source>
        <translation>请建立文件夹 %1，或用窗口上的“更改…”按钮选择正确的文件夹，然后再试一次。</translation>
    </message>
</context>
</TS>
